/*
 * Gathers the plug-in's functions in one table of pointers, so that calling code is the same
 * whether they come from a loaded module or from the linker. On Windows LookUpPluginApi fills it
 * by name, and missing exports stay null until IsComplete or HasWideForms is asked; elsewhere
 * LinkedPluginApi takes the addresses directly.
 */
#pragma once

// The exports as a host reaches them: through pointers it looked up by name
// in the loaded module (Windows), or the linked functions (native).
#include "plugin/exports.h"

struct PluginApi {
  // The types are taken from the export declarations, so signature and calling convention follow
  // them. The leading :: is needed because each field has the name of its function.
  decltype(&::GetPluginInfo) GetPluginInfo = nullptr;
  decltype(&::IsSupported) IsSupported = nullptr;
  decltype(&::GetPictureInfo) GetPictureInfo = nullptr;
  decltype(&::GetPicture) GetPicture = nullptr;
  decltype(&::GetPreview) GetPreview = nullptr;
  // Only in ifquill.sph and natively.
  decltype(&::GetPluginInfoW) GetPluginInfoW = nullptr;
  decltype(&::IsSupportedW) IsSupportedW = nullptr;
  decltype(&::GetPictureInfoW) GetPictureInfoW = nullptr;
  decltype(&::GetPictureW) GetPictureW = nullptr;
  decltype(&::GetPreviewW) GetPreviewW = nullptr;

  // Covers the narrow functions alone, so a module without wide forms still passes.
  bool IsComplete() const {
    return GetPluginInfo && IsSupported && GetPictureInfo && GetPicture && GetPreview;
  }
  bool HasWideForms() const {
    return GetPluginInfoW && IsSupportedW && GetPictureInfoW && GetPictureW && GetPreviewW;
  }
};

#ifdef _WIN32
// The module's name for this build's pointer size.
constexpr const char *kPluginModule = sizeof(void *) == 8 ? "ifquill.sph" : "ifquill.spi";

template <typename Function>
void LookUp(HMODULE module, const char *name, Function *function) {
  *function = reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

// The module stays the caller's, and the pointers hold only while it is loaded. Each name must be
// paired with its own field: the cast in LookUp accepts whatever address comes back, so a mix-up
// would compile.
inline PluginApi LookUpPluginApi(HMODULE module) {
  PluginApi api;
  LookUp(module, "GetPluginInfo", &api.GetPluginInfo);
  LookUp(module, "IsSupported", &api.IsSupported);
  LookUp(module, "GetPictureInfo", &api.GetPictureInfo);
  LookUp(module, "GetPicture", &api.GetPicture);
  LookUp(module, "GetPreview", &api.GetPreview);
  LookUp(module, "GetPluginInfoW", &api.GetPluginInfoW);
  LookUp(module, "IsSupportedW", &api.IsSupportedW);
  LookUp(module, "GetPictureInfoW", &api.GetPictureInfoW);
  LookUp(module, "GetPictureW", &api.GetPictureW);
  LookUp(module, "GetPreviewW", &api.GetPreviewW);
  return api;
}
#else
// A function that is not there fails at link time, so both checks hold for this table.
inline PluginApi LinkedPluginApi() {
  PluginApi api;
  api.GetPluginInfo = &::GetPluginInfo;
  api.IsSupported = &::IsSupported;
  api.GetPictureInfo = &::GetPictureInfo;
  api.GetPicture = &::GetPicture;
  api.GetPreview = &::GetPreview;
  api.GetPluginInfoW = &::GetPluginInfoW;
  api.IsSupportedW = &::IsSupportedW;
  api.GetPictureInfoW = &::GetPictureInfoW;
  api.GetPictureW = &::GetPictureW;
  api.GetPreviewW = &::GetPreviewW;
  return api;
}
#endif
