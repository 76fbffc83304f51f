// A photo viewer in miniature: opens pictures through the Windows Imaging
// Component, which picks the decoder by the file's content from the
// registry, as Explorer and Windows Photo Viewer do. It prints what it
// found and saves each picture as NAME.png through the system's own PNG
// encoder.
//
//   ifquill-wic-viewer FILE...
#include <wincodec.h>
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// Releases a COM pointer when it goes out of scope.
template <typename T>
class Com {
 public:
  Com() = default;
  // Gives up the one reference held, so each Com must go out of scope before CoUninitialize.
  ~Com() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  // A copy would release the same reference a second time.
  Com(const Com &) = delete;
  Com &operator=(const Com &) = delete;
  // For calls that hand back a new reference. Use it on an empty Com only, as a pointer already
  // held would be overwritten without being released.
  T **Out() { return &pointer_; }
  T *operator->() const { return pointer_; }
  // Lends the pointer without adding a reference, so it must not outlive this object.
  T *Get() const { return pointer_; }

 private:
  T *pointer_ = nullptr;
};

// The first conversion only measures and the second fills the string. The length is passed
// explicitly, so no closing zero is counted or printed; empty text gives length 0 and prints
// nothing.
void Print(const std::wstring &text) {
  int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr,
                                   0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &utf8[0], length,
                      nullptr, nullptr);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

std::wstring Hex(HRESULT result) {
  // Room enough for "0x", eight digits and the closing zero.
  wchar_t text[16];
  swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(result));
  return text;
}

// The frame's metadata item by its query name, as text.
std::wstring Metadata(IWICBitmapFrameDecode *frame, const wchar_t *name) {
  Com<IWICMetadataQueryReader> reader;
  if (FAILED(frame->GetMetadataQueryReader(reader.Out()))) return L"";
  PROPVARIANT value;
  PropVariantInit(&value);
  std::wstring text;
  // A missing item, or one of a type other than these three, gives empty text. A float comes out
  // with six decimals, so 1.5 reads 1.500000.
  if (SUCCEEDED(reader->GetMetadataByName(name, &value))) {
    if (value.vt == VT_UI4) text = std::to_wstring(value.ulVal);
    if (value.vt == VT_R4) text = std::to_wstring(value.fltVal);
    if (value.vt == VT_LPWSTR) text = value.pwszVal;
  }
  // Frees a string the value may own, which is why it was copied into `text` first.
  PropVariantClear(&value);
  return text;
}

// Each step runs only if all before it succeeded, so the result is that of the first failure. The
// order matters: the encoder needs its stream, the frame must be initialized before its size and
// format are set, and the frame is committed before the encoder that contains it.
HRESULT SavePng(IWICImagingFactory *factory, IWICBitmapSource *picture, const std::wstring &path) {
  Com<IWICStream> stream;
  Com<IWICBitmapEncoder> encoder;
  Com<IWICBitmapFrameEncode> frame;
  UINT width = 0, height = 0;
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  HRESULT result = factory->CreateStream(stream.Out());
  if (SUCCEEDED(result)) result = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE);
  if (SUCCEEDED(result))
    result = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Out());
  if (SUCCEEDED(result)) result = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache);
  if (SUCCEEDED(result)) result = encoder->CreateNewFrame(frame.Out(), nullptr);
  if (SUCCEEDED(result)) result = frame->Initialize(nullptr);
  if (SUCCEEDED(result)) result = picture->GetSize(&width, &height);
  if (SUCCEEDED(result)) result = frame->SetSize(width, height);
  // The format is passed by address because the encoder may replace it with the nearest one it
  // supports.
  if (SUCCEEDED(result)) result = frame->SetPixelFormat(&format);
  if (SUCCEEDED(result)) result = frame->WriteSource(picture, nullptr);
  if (SUCCEEDED(result)) result = frame->Commit();
  if (SUCCEEDED(result)) result = encoder->Commit();
  return result;
}

void Open(IWICImagingFactory *factory, const std::wstring &path) {
  Print(path + L": ");
  Com<IWICBitmapDecoder> decoder;
  HRESULT result = factory->CreateDecoderFromFilename(
      path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand, decoder.Out());
  if (FAILED(result)) return Print(L"no decoder takes it (" + Hex(result) + L")\n");
  Com<IWICBitmapDecoderInfo> info;
  // Stays empty when the decoder's details cannot be had; that does not stop the picture from
  // being opened.
  wchar_t name[128] = L"";
  UINT name_length = 0;
  if (SUCCEEDED(decoder->GetDecoderInfo(info.Out())))
    info->GetFriendlyName(128, name, &name_length);
  Com<IWICBitmapFrameDecode> frame;
  UINT width = 0, height = 0;
  // Only the first frame is read, whatever the file holds.
  result = decoder->GetFrame(0, frame.Out());
  if (SUCCEEDED(result)) result = frame->GetSize(&width, &height);
  if (FAILED(result)) return Print(L"no picture (" + Hex(result) + L")\n");
  Print(std::wstring(name) + L", " + std::to_wstring(width) + L" x " + std::to_wstring(height) +
        L", Score " + Metadata(frame.Get(), L"/Score") + L", Slow " +
        Metadata(frame.Get(), L"/Slow") + L"%");
  // Left out of the line when empty, whereas Score and Slow keep their labels even without a
  // value.
  std::wstring spell = Metadata(frame.Get(), L"/SpellName");
  if (!spell.empty()) Print(L", SpellName " + spell);
  // The ending is added, not exchanged: shot.dat is saved as shot.dat.png.
  std::wstring png = path + L".png";
  result = SavePng(factory, frame.Get(), png);
  Print(SUCCEEDED(result) ? L" -> " + png + L"\n" : L", not saved (" + Hex(result) + L")\n");
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
  int status = 0;
  {
    // Lives in an inner block so that the factory is released before CoUninitialize runs.
    Com<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(factory.Out())))) {
      std::fputs("ifquill-wic-viewer: no Windows Imaging Component\n", stderr);
      status = 1;
    } else {
      // A picture that fails is reported in its own line and leaves the exit code alone; only
      // missing COM or a missing factory gives 1.
      for (int i = 1; i < argc; ++i) Open(factory.Get(), argv[i]);
    }
  }
  CoUninitialize();
  return status;
}
