#pragma once

// The functions a host finds in the module by name. The callee removes its
// arguments (WINAPI), as the plug-in interface prescribes. ifquill.spi
// exports the five ANSI forms; ifquill.sph also the wide ones.
#include <cstdint>

#include "decode/picture.h"
#include "format/picture_info.h"
#include "plugin/interface_width.h"
#include "plugin/platform.h"

extern "C" {

int WINAPI GetPluginInfo(int number, LPSTR buffer, int buffer_length) noexcept;
// `source` is a file handle the host opened, or the address of the first
// bytes of the file (IsHostFileHandle tells which).
int WINAPI IsSupported(LPCSTR file_name, SupportedSource source) noexcept;
int WINAPI GetPictureInfo(LPCSTR buffer, SourceLength length, UINT flag,
                          PictureInfo *info) noexcept;
int WINAPI GetPicture(LPCSTR buffer, SourceLength length, UINT flag, HLOCAL *bitmap_info,
                      HLOCAL *bitmap_bits, ProgressCallback *callback,
                      HostData user_data) noexcept;
int WINAPI GetPreview(LPCSTR buffer, SourceLength length, UINT flag, HLOCAL *bitmap_info,
                      HLOCAL *bitmap_bits, ProgressCallback *callback,
                      HostData user_data) noexcept;

// The same with UTF-16 names: file sources open whatever the name. The
// strings of GetPluginInfoW, its buffer_length and its result are in UTF-16
// units.
int WINAPI GetPluginInfoW(int number, LPWSTR buffer, int buffer_length) noexcept;
int WINAPI IsSupportedW(LPCWSTR file_name, SupportedSource source) noexcept;
int WINAPI GetPictureInfoW(LPCWSTR buffer, SourceLength length, UINT flag,
                           PictureInfo *info) noexcept;
int WINAPI GetPictureW(LPCWSTR buffer, SourceLength length, UINT flag, HLOCAL *bitmap_info,
                       HLOCAL *bitmap_bits, ProgressCallback *callback,
                       HostData user_data) noexcept;
int WINAPI GetPreviewW(LPCWSTR buffer, SourceLength length, UINT flag, HLOCAL *bitmap_info,
                       HLOCAL *bitmap_bits, ProgressCallback *callback,
                       HostData user_data) noexcept;

}  // extern "C"
