#pragma once

// The five exports as a host reaches them: through pointers it looked up by
// name in the loaded module (Windows), or the linked functions (native).
#include "plugin/exports.h"

struct PluginApi {
  decltype(&::GetPluginInfo) GetPluginInfo = nullptr;
  decltype(&::IsSupported) IsSupported = nullptr;
  decltype(&::GetPictureInfo) GetPictureInfo = nullptr;
  decltype(&::GetPicture) GetPicture = nullptr;
  decltype(&::GetPreview) GetPreview = nullptr;

  bool IsComplete() const {
    return GetPluginInfo && IsSupported && GetPictureInfo && GetPicture && GetPreview;
  }
};

#ifdef _WIN32
inline PluginApi LookUpPluginApi(HMODULE module) {
  PluginApi api;
  api.GetPluginInfo = reinterpret_cast<decltype(api.GetPluginInfo)>(
      reinterpret_cast<void *>(GetProcAddress(module, "GetPluginInfo")));
  api.IsSupported = reinterpret_cast<decltype(api.IsSupported)>(
      reinterpret_cast<void *>(GetProcAddress(module, "IsSupported")));
  api.GetPictureInfo = reinterpret_cast<decltype(api.GetPictureInfo)>(
      reinterpret_cast<void *>(GetProcAddress(module, "GetPictureInfo")));
  api.GetPicture = reinterpret_cast<decltype(api.GetPicture)>(
      reinterpret_cast<void *>(GetProcAddress(module, "GetPicture")));
  api.GetPreview = reinterpret_cast<decltype(api.GetPreview)>(
      reinterpret_cast<void *>(GetProcAddress(module, "GetPreview")));
  return api;
}
#else
inline PluginApi LinkedPluginApi() {
  PluginApi api;
  api.GetPluginInfo = &::GetPluginInfo;
  api.IsSupported = &::IsSupported;
  api.GetPictureInfo = &::GetPictureInfo;
  api.GetPicture = &::GetPicture;
  api.GetPreview = &::GetPreview;
  return api;
}
#endif
