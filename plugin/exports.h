#pragma once

// The five functions a host finds in the module by name. The callee removes
// its arguments (WINAPI), as the plug-in interface prescribes.
#include <cstdint>

#include "decode/picture.h"
#include "format/picture_info.h"
#include "plugin/platform.h"

extern "C" {

int WINAPI GetPluginInfo(int number, LPSTR buffer, int buffer_length) noexcept;
// `source` is a file handle the host opened when its high 16 bits are zero,
// otherwise the address of the first bytes of the file.
int WINAPI IsSupported(LPCSTR file_name, DWORD_PTR source) noexcept;
int WINAPI GetPictureInfo(LPCSTR buffer, LONG length, UINT flag, PictureInfo *info) noexcept;
int WINAPI GetPicture(LPCSTR buffer, LONG length, UINT flag, HLOCAL *bitmap_info,
                      HLOCAL *bitmap_bits, ProgressCallback *callback, LONG user_data) noexcept;
int WINAPI GetPreview(LPCSTR buffer, LONG length, UINT flag, HLOCAL *bitmap_info,
                      HLOCAL *bitmap_bits, ProgressCallback *callback, LONG user_data) noexcept;

}  // extern "C"
