#pragma once

// IWICBitmapSourceTransform, through which WIC's scaler and Explorer's
// thumbnail cache ask a frame for its pixels at a smaller size. Windows has
// had it since WIC began; Debian's MinGW-w64 headers lack it, so it is
// declared here as the SDK declares it, unless the headers have it.
#include <wincodec.h>

#ifndef __IWICBitmapSourceTransform_INTERFACE_DEFINED__
#define __IWICBitmapSourceTransform_INTERFACE_DEFINED__

MIDL_INTERFACE("3b16811b-6a43-4ec9-b713-3d5a0c13b940")
IWICBitmapSourceTransform : public IUnknown {
 public:
  // `rect` is in pixels of the width × height asked for, which is a size
  // GetClosestSize gave; `format` one GetClosestPixelFormat gave, and
  // `transform` one DoesSupportTransform accepts.
  virtual HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect *rect, UINT width, UINT height,
                                               WICPixelFormatGUID *format,
                                               WICBitmapTransformOptions transform, UINT stride,
                                               UINT buffer_size, BYTE *buffer) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetClosestSize(UINT *width, UINT *height) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetClosestPixelFormat(WICPixelFormatGUID *format) = 0;
  virtual HRESULT STDMETHODCALLTYPE DoesSupportTransform(WICBitmapTransformOptions transform,
                                                         BOOL *supported) = 0;
};
__CRT_UUID_DECL(IWICBitmapSourceTransform, 0x3b16811b, 0x6a43, 0x4ec9, 0xb7, 0x13, 0x3d, 0x5a,
                0x0c, 0x13, 0xb9, 0x40)

#endif
