// The decoder, its one frame and the frame's metadata, as WIC sees them.
// What they decide is in ShotFrame; here are the COM rules and the HRESULTs.
#include "codec/codec_objects.h"

#include <objidl.h>
#include <propidl.h>
#include <wincodec.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "codec/codec_identity.h"
#include "codec/shot_frame.h"
#include "codec/source_transform.h"

namespace {

// Reported for both axes of each frame; it is a fixed value and is not taken from the picture.
constexpr double kDotsPerInch = 96.0;

// Reference counts and the module's count of live objects, for every class.
class Counted {
 public:
  // Raises the module's count for as long as the object exists, which keeps DllCanUnloadNow from
  // agreeing to an unload while a client still holds it.
  Counted() { ModuleObjectCreated(); }
  virtual ~Counted() { ModuleObjectDestroyed(); }
  Counted(const Counted &) = delete;
  Counted &operator=(const Counted &) = delete;

  ULONG AddReference() { return InterlockedIncrement(&references_); }
  ULONG ReleaseReference() {
    // The result is kept in a local because the object may be gone by the return. Deleting through
    // this base relies on its virtual destructor.
    ULONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return left;
  }

 private:
  // An object is born holding one reference, which belongs to whoever created it. Methods that
  // return a new object simply pass that reference on, without an AddRef.
  LONG references_ = 1;
};

// The interfaces leave AddRef and Release pure virtual, so each final class needs its own
// overrides. One pair covers all interface bases of a class, so ShotFrameDecode has a single count
// although it inherits IUnknown twice.
#define IFQUILL_COUNTED_REFERENCES                                  \
  STDMETHODIMP_(ULONG) AddRef() override { return AddReference(); } \
  STDMETHODIMP_(ULONG) Release() override { return ReleaseReference(); }

// Holds the section until the end of the scope, so each early return releases it too.
class Lock {
 public:
  explicit Lock(CRITICAL_SECTION &section) : section_(section) { EnterCriticalSection(&section_); }
  ~Lock() { LeaveCriticalSection(&section_); }
  Lock(const Lock &) = delete;
  Lock &operator=(const Lock &) = delete;

 private:
  CRITICAL_SECTION &section_;
};

// The loaded picture, shared by the decoder and every frame and metadata
// reader taken from it, so that it is decoded once whoever asks.
class SharedShot {
 public:
  SharedShot() { InitializeCriticalSection(&section_); }
  ~SharedShot() { DeleteCriticalSection(&section_); }
  SharedShot(const SharedShot &) = delete;
  SharedShot &operator=(const SharedShot &) = delete;

  void AddReference() { InterlockedIncrement(&references_); }
  void ReleaseReference() {
    // With a decoder, one frame and one metadata reader the count is 3. When the client drops the
    // decoder it falls to 2, and the picture stays for the other two; the last holder deletes it.
    if (InterlockedDecrement(&references_) == 0) delete this;
  }

  // Size and metadata come from the header, which never changes after the
  // load; only the decode needs the lock.
  ShotFrame &Frame() { return frame_; }
  CopyStatus CopyPixels(UINT width, UINT height, const WICRect *rect, UINT stride,
                        UINT buffer_size, BYTE *buffer) {
    // A null rectangle has to stay null on the way down, so the converted copy is passed on only
    // when the caller gave one.
    PixelRect part{};
    if (rect != nullptr) part = PixelRect{rect->X, rect->Y, rect->Width, rect->Height};
    // One lock per picture: copies asked for through different frames on different threads run one
    // after the other.
    Lock lock(section_);
    return frame_.CopyScaledPixels(width, height, rect != nullptr ? &part : nullptr, stride,
                                   buffer_size, buffer);
  }

 private:
  CRITICAL_SECTION section_;
  LONG references_ = 1;
  ShotFrame frame_;
};

class SharedShotReference {
 public:
  // Takes its own reference on construction, so the frames and readers holding one stay usable
  // after the decoder is released. The pointer must not be null.
  explicit SharedShotReference(SharedShot *shot) : shot_(shot) { shot_->AddReference(); }
  ~SharedShotReference() { shot_->ReleaseReference(); }
  SharedShotReference(const SharedShotReference &) = delete;
  SharedShotReference &operator=(const SharedShotReference &) = delete;
  SharedShot *operator->() const { return shot_; }
  SharedShot *Get() const { return shot_; }

 private:
  SharedShot *shot_;
};

// The IStream a client gives, as the ShotStream the loader reads.
class IStreamSource final : public ShotStream {
 public:
  // The stream is borrowed without AddRef, so this adapter must not outlive the call that received
  // the stream. Both users keep it as a local variable.
  explicit IStreamSource(IStream *stream) : stream_(stream) {}

  bool Read(std::uint8_t *into, std::uint32_t size, std::uint32_t *got) override {
    ULONG read = 0;
    // The output is set only on success. A short read that returns S_FALSE counts as success too,
    // so the reader has to look at the count to notice the end of the stream.
    return Succeeded(stream_->Read(into, size, &read)) && (*got = read, true);
  }
  bool Tell(std::uint64_t *position) override {
    LARGE_INTEGER zero = {};
    ULARGE_INTEGER at = {};
    return Succeeded(stream_->Seek(zero, STREAM_SEEK_CUR, &at)) && (*position = at.QuadPart, true);
  }
  bool SeekTo(std::uint64_t position) override {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(position);
    return Succeeded(stream_->Seek(to, STREAM_SEEK_SET, nullptr));
  }

  // What the stream said when it failed.
  HRESULT Failure() const { return FAILED(failure_) ? failure_ : WINCODEC_ERR_STREAMREAD; }

 private:
  bool Succeeded(HRESULT result) {
    // Remembers the latest failing HRESULT, because the ShotStream interface can only answer true
    // or false. ResultOf fetches it again through Failure, which falls back to a general read
    // error when no call has failed.
    if (FAILED(result)) failure_ = result;
    return SUCCEEDED(result);
  }

  IStream *stream_;
  HRESULT failure_ = S_OK;
};

// The source is needed for one case only: a stream failure returns the stream's own HRESULT to the
// client. A value that matches no case ends as E_UNEXPECTED.
HRESULT ResultOf(ShotStatus status, const IStreamSource &source) {
  switch (status) {
    case ShotStatus::kAccepted:
      return S_OK;
    case ShotStatus::kUnknownFormat:
      return WINCODEC_ERR_UNKNOWNIMAGEFORMAT;
    case ShotStatus::kBadHeader:
      return WINCODEC_ERR_BADHEADER;
    case ShotStatus::kStreamFailed:
      return source.Failure();
    case ShotStatus::kNoMemory:
      return E_OUTOFMEMORY;
  }
  return E_UNEXPECTED;
}

HRESULT ResultOf(CopyStatus status) {
  switch (status) {
    case CopyStatus::kCopied:
      return S_OK;
    case CopyStatus::kInvalidArgument:
      return E_INVALIDARG;
    case CopyStatus::kInsufficientBuffer:
      return WINCODEC_ERR_INSUFFICIENTBUFFER;
    case CopyStatus::kNoMemory:
      return E_OUTOFMEMORY;
  }
  return E_UNEXPECTED;
}

// A copy in task memory, which the caller frees with CoTaskMemFree.
LPWSTR TaskMemoryCopy(std::u16string_view text) {
  // The extra unit is for the terminator, since a view need not have one: "Slow" has 4 units, so
  // 10 bytes are allocated and index 4 gets the zero.
  auto *copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text.data(), text.size() * sizeof(WCHAR));
  copy[text.size()] = L'\0';
  return copy;
}

// On Windows wchar_t and char16_t are both 16 bits wide, so only the type changes. The text must
// be terminated and not null, and it has to outlive the view.
std::u16string_view View(LPCWSTR text) {
  return std::u16string_view(reinterpret_cast<const char16_t *>(text), std::wcslen(text));
}

// The query names of the items a frame has, one after the other.
class MetadataNameEnumerator final : public IEnumString, public Counted {
 public:
  // Picks the names once, at construction, and does not keep the frame. The views refer to the
  // text of the name table, so the enumerator holds no reference to the picture. The array has one
  // slot for each table entry and cannot overflow.
  explicit MetadataNameEnumerator(const ShotFrame &frame, ULONG position = 0)
      : position_(position) {
    for (const MetadataName &entry : kMetadataNames) {
      if (frame.HasItem(entry.item)) names_[count_++] = entry.name;
    }
  }
  // Counted cannot be copied, so its default constructor runs: a clone starts with one reference
  // of its own and is counted as a live object. It continues from the same position and then moves
  // independently.
  MetadataNameEnumerator(const MetadataNameEnumerator &other)
      : Counted(), count_(other.count_), position_(other.position_) {
    for (ULONG i = 0; i < count_; ++i) names_[i] = other.names_[i];
  }

  STDMETHODIMP QueryInterface(REFIID interface_id, void **object) override {
    if (object == nullptr) return E_POINTER;
    if (interface_id == __uuidof(IUnknown) || interface_id == __uuidof(IEnumString)) {
      *object = static_cast<IEnumString *>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  IFQUILL_COUNTED_REFERENCES

  STDMETHODIMP Next(ULONG wanted, LPOLESTR *names, ULONG *fetched) override {
    // Without a place for the count, the caller could not tell how many names a larger request
    // delivered, so null is accepted only when one name is wanted.
    if (names == nullptr || (fetched == nullptr && wanted != 1)) return E_INVALIDARG;
    ULONG given = 0;
    // With 3 names and the position at 2, a request for 2 gives one name, sets the count to 1 and
    // returns S_FALSE. A further request gives none.
    for (; given < wanted && position_ < count_; ++given, ++position_) {
      names[given] = TaskMemoryCopy(names_[position_]);
      // On failure the caller gets no names to free, so the copies already made in this call are
      // released here.
      if (names[given] == nullptr) {
        while (given > 0) CoTaskMemFree(names[--given]);
        return E_OUTOFMEMORY;
      }
    }
    if (fetched != nullptr) *fetched = given;
    return given == wanted ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    // Comparing with what is left avoids adding a huge count to the position. With 3 names at
    // position 2, skipping 5 moves to 3 and returns S_FALSE.
    ULONG left = count_ - position_;
    position_ += count < left ? count : left;
    return count <= left ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    position_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumString **copy) override {
    if (copy == nullptr) return E_INVALIDARG;
    *copy = new (std::nothrow) MetadataNameEnumerator(*this);
    return *copy != nullptr ? S_OK : E_OUTOFMEMORY;
  }

 private:
  std::u16string_view names_[sizeof kMetadataNames / sizeof kMetadataNames[0]];
  ULONG count_ = 0;
  ULONG position_;
};

// Score, Slow and SpellName by their query names.
class ShotMetadataReader final : public IWICMetadataQueryReader, public Counted {
 public:
  // Holds a reference to the picture, so values can still be read after the frame and the decoder
  // are gone.
  explicit ShotMetadataReader(SharedShot *shot) : shot_(shot) {}

  STDMETHODIMP QueryInterface(REFIID interface_id, void **object) override {
    if (object == nullptr) return E_POINTER;
    if (interface_id == __uuidof(IUnknown) || interface_id == __uuidof(IWICMetadataQueryReader)) {
      *object = static_cast<IWICMetadataQueryReader *>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  IFQUILL_COUNTED_REFERENCES

  STDMETHODIMP GetContainerFormat(GUID *format) override {
    if (format == nullptr) return E_INVALIDARG;
    *format = kShotContainerFormat;
    return S_OK;
  }
  // The items sit at the root of the query language: "/Score" and the others.
  STDMETHODIMP GetLocation(UINT capacity, WCHAR *location, UINT *length) override {
    // The length of 2 counts the slash and the terminator. It is set before the other checks, so a
    // caller may pass a null buffer to learn the size, and also learns it when its buffer is too
    // small.
    if (length == nullptr) return E_INVALIDARG;
    *length = 2;
    if (location == nullptr) return S_OK;
    if (capacity < *length) return WINCODEC_ERR_INSUFFICIENTBUFFER;
    location[0] = L'/';
    location[1] = L'\0';
    return S_OK;
  }
  STDMETHODIMP GetMetadataByName(LPCWSTR name, PROPVARIANT *value) override {
    if (name == nullptr) return E_INVALIDARG;
    const MetadataName *entry = FindMetadataName(View(name));
    const ShotFrame &frame = shot_->Frame();
    // A name in the table is not enough: the item must also be present in this picture. Both cases
    // give the same answer, and the enumerator applies the same HasItem test, so it lists just the
    // names that can be found here.
    if (entry == nullptr || !frame.HasItem(entry->item)) return WINCODEC_ERR_PROPERTYNOTFOUND;
    // No value asked for: the caller only wants to know that the item is there.
    if (value == nullptr) return S_OK;
    // Starts from an empty variant, so that a failure below leaves nothing for the caller to free.
    PropVariantInit(value);
    switch (entry->item) {
      case MetadataItem::kScore:
        value->vt = VT_UI4;
        value->ulVal = frame.Score();
        break;
      case MetadataItem::kSlow:
        value->vt = VT_R4;
        value->fltVal = frame.Slow();
        break;
      case MetadataItem::kSpellName: {
        std::u16string text;
        // Building the string may throw, and a C++ exception must not leave a COM method, so it
        // becomes an HRESULT here.
        try {
          text = frame.SpellName();
        } catch (const std::bad_alloc &) {
          return E_OUTOFMEMORY;
        }
        value->pwszVal = TaskMemoryCopy(text);
        // The type is set only after the copy exists; until then the variant still says that it is
        // empty.
        if (value->pwszVal == nullptr) return E_OUTOFMEMORY;
        value->vt = VT_LPWSTR;
        break;
      }
    }
    return S_OK;
  }
  STDMETHODIMP GetEnumerator(IEnumString **names) override {
    if (names == nullptr) return E_INVALIDARG;
    *names = new (std::nothrow) MetadataNameEnumerator(shot_->Frame());
    return *names != nullptr ? S_OK : E_OUTOFMEMORY;
  }

 private:
  SharedShotReference shot_;
};

// The frame, which also decodes at a smaller size for WIC's scaler and
// Explorer's thumbnails (IWICBitmapSourceTransform): any size up to its own,
// in its own pixel format, upright.
class ShotFrameDecode final : public IWICBitmapFrameDecode,
                              public IWICBitmapSourceTransform,
                              public Counted {
 public:
  explicit ShotFrameDecode(SharedShot *shot) : shot_(shot) {}

  STDMETHODIMP QueryInterface(REFIID interface_id, void **object) override {
    if (object == nullptr) return E_POINTER;
    // The class has two IUnknown bases. COM identity requires the same IUnknown pointer whichever
    // interface is asked, so that request goes through IWICBitmapFrameDecode every time.
    if (interface_id == __uuidof(IUnknown) || interface_id == __uuidof(IWICBitmapSource) ||
        interface_id == __uuidof(IWICBitmapFrameDecode)) {
      *object = static_cast<IWICBitmapFrameDecode *>(this);
    } else if (interface_id == __uuidof(IWICBitmapSourceTransform)) {
      *object = static_cast<IWICBitmapSourceTransform *>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  IFQUILL_COUNTED_REFERENCES

  STDMETHODIMP GetSize(UINT *width, UINT *height) override {
    if (width == nullptr || height == nullptr) return E_INVALIDARG;
    *width = shot_->Frame().Width();
    *height = shot_->Frame().Height();
    return S_OK;
  }
  STDMETHODIMP GetPixelFormat(WICPixelFormatGUID *format) override {
    if (format == nullptr) return E_INVALIDARG;
    *format = GUID_WICPixelFormat24bppBGR;
    return S_OK;
  }
  STDMETHODIMP GetResolution(double *dpi_x, double *dpi_y) override {
    if (dpi_x == nullptr || dpi_y == nullptr) return E_INVALIDARG;
    *dpi_x = kDotsPerInch;
    *dpi_y = kDotsPerInch;
    return S_OK;
  }
  STDMETHODIMP CopyPalette(IWICPalette *) override { return WINCODEC_ERR_PALETTEUNAVAILABLE; }
  // The plain copy is the scaled one at the frame's full size, so both take the same path and the
  // same lock.
  STDMETHODIMP CopyPixels(const WICRect *rect, UINT stride, UINT buffer_size,
                          BYTE *buffer) override {
    const ShotFrame &frame = shot_->Frame();
    return ResultOf(
        shot_->CopyPixels(frame.Width(), frame.Height(), rect, stride, buffer_size, buffer));
  }

  STDMETHODIMP GetMetadataQueryReader(IWICMetadataQueryReader **reader) override {
    if (reader == nullptr) return E_INVALIDARG;
    *reader = new (std::nothrow) ShotMetadataReader(shot_.Get());
    return *reader != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  // The frame has no colour profile: it counts none.
  STDMETHODIMP GetColorContexts(UINT, IWICColorContext **, UINT *count) override {
    if (count == nullptr) return E_INVALIDARG;
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetThumbnail(IWICBitmapSource **) override { return WINCODEC_ERR_CODECNOTHUMBNAIL; }

  STDMETHODIMP CopyPixels(const WICRect *rect, UINT width, UINT height, WICPixelFormatGUID *format,
                          WICBitmapTransformOptions transform, UINT stride, UINT buffer_size,
                          BYTE *buffer) override {
    // No rotation or pixel conversion happens here. GetClosestPixelFormat and DoesSupportTransform
    // announce the same limits, so a change to one has to be made in all three.
    if (format == nullptr || transform != WICBitmapTransformRotate0) return E_INVALIDARG;
    if (*format != GUID_WICPixelFormat24bppBGR) return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    return ResultOf(shot_->CopyPixels(width, height, rect, stride, buffer_size, buffer));
  }
  // Each side as asked, within 1 and the picture's own.
  STDMETHODIMP GetClosestSize(UINT *width, UINT *height) override {
    if (width == nullptr || height == nullptr) return E_INVALIDARG;
    // The sides are limited separately, so the proportions are not kept: for a frame of 640 by
    // 480, a request for 1000 by 0 becomes 640 by 1. The clamp needs both frame sides to be at
    // least 1.
    const ShotFrame &frame = shot_->Frame();
    *width = std::clamp<UINT>(*width, 1, frame.Width());
    *height = std::clamp<UINT>(*height, 1, frame.Height());
    return S_OK;
  }
  STDMETHODIMP GetClosestPixelFormat(WICPixelFormatGUID *format) override {
    if (format == nullptr) return E_INVALIDARG;
    *format = GUID_WICPixelFormat24bppBGR;
    return S_OK;
  }
  STDMETHODIMP DoesSupportTransform(WICBitmapTransformOptions transform,
                                    BOOL *supported) override {
    if (supported == nullptr) return E_INVALIDARG;
    *supported = transform == WICBitmapTransformRotate0;
    return S_OK;
  }

 private:
  SharedShotReference shot_;
};

// Starts empty and becomes usable through one successful Initialize; GetFrameCount and GetFrame
// report WINCODEC_ERR_NOTINITIALIZED until then. The decoder's section guards only the shot_
// pointer, while the picture has a lock of its own. Container format, decoder info and
// QueryCapability work without a loaded picture.
class ShotDecoder final : public IWICBitmapDecoder, public Counted {
 public:
  ShotDecoder() { InitializeCriticalSection(&section_); }
  ~ShotDecoder() override {
    // Gives up the decoder's own reference only; frames and readers that still exist keep the
    // picture alive.
    if (shot_ != nullptr) shot_->ReleaseReference();
    DeleteCriticalSection(&section_);
  }

  STDMETHODIMP QueryInterface(REFIID interface_id, void **object) override {
    if (object == nullptr) return E_POINTER;
    if (interface_id == __uuidof(IUnknown) || interface_id == __uuidof(IWICBitmapDecoder)) {
      *object = static_cast<IWICBitmapDecoder *>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  IFQUILL_COUNTED_REFERENCES

  STDMETHODIMP QueryCapability(IStream *stream, DWORD *capability) override {
    if (stream == nullptr || capability == nullptr) return E_INVALIDARG;
    IStreamSource source(stream);
    ShotStatus status = CheckShotStream(source);
    // Only a stream failure is returned as an error. Any other refusal is S_OK with a capability
    // of 0, which tells the client that the stream is not for this decoder.
    if (status == ShotStatus::kStreamFailed) return source.Failure();
    *capability =
        status == ShotStatus::kAccepted ? WICBitmapDecoderCapabilityCanDecodeAllImages : 0;
    return S_OK;
  }
  // The whole picture is read here, so the stream is not needed afterwards
  // whatever the cache option says.
  STDMETHODIMP Initialize(IStream *stream, WICDecodeOptions) override {
    if (stream == nullptr) return E_INVALIDARG;
    Lock lock(section_);
    // A decoder serves one stream in its life. The lock is held through the whole load, so of two
    // simultaneous calls the second finds the picture set and is refused.
    if (shot_ != nullptr) return WINCODEC_ERR_WRONGSTATE;
    // The picture stays in a local until it has loaded, so no other thread can reach a half-loaded
    // one, which is why Load needs no picture lock.
    auto *shot = new (std::nothrow) SharedShot;
    if (shot == nullptr) return E_OUTOFMEMORY;
    IStreamSource source(stream);
    HRESULT result = ResultOf(shot->Frame().Load(source), source);
    if (FAILED(result)) {
      // Drops the only reference, which deletes the picture. The member stays null, so Initialize
      // may be called again after a failure.
      shot->ReleaseReference();
      return result;
    }
    shot_ = shot;
    return S_OK;
  }
  STDMETHODIMP GetContainerFormat(GUID *format) override {
    if (format == nullptr) return E_INVALIDARG;
    *format = kShotContainerFormat;
    return S_OK;
  }
  STDMETHODIMP GetDecoderInfo(IWICBitmapDecoderInfo **info) override {
    if (info == nullptr) return E_INVALIDARG;
    *info = nullptr;
    IWICImagingFactory *factory = nullptr;
    HRESULT result =
        CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                         __uuidof(IWICImagingFactory), reinterpret_cast<void **>(&factory));
    if (FAILED(result)) return result;
    IWICComponentInfo *component = nullptr;
    // WIC looks the class up among the registered components, so this succeeds only where the
    // decoder is registered. Each intermediate interface is released as soon as the next step no
    // longer needs it.
    result = factory->CreateComponentInfo(kShotDecoderClsid, &component);
    factory->Release();
    if (FAILED(result)) return result;
    result =
        component->QueryInterface(__uuidof(IWICBitmapDecoderInfo), reinterpret_cast<void **>(info));
    component->Release();
    return result;
  }
  STDMETHODIMP CopyPalette(IWICPalette *) override { return WINCODEC_ERR_PALETTEUNAVAILABLE; }
  // Nothing at the container's level: the metadata is the frame's.
  STDMETHODIMP GetMetadataQueryReader(IWICMetadataQueryReader **) override {
    return WINCODEC_ERR_UNSUPPORTEDOPERATION;
  }
  STDMETHODIMP GetPreview(IWICBitmapSource **) override {
    return WINCODEC_ERR_UNSUPPORTEDOPERATION;
  }
  STDMETHODIMP GetColorContexts(UINT, IWICColorContext **, UINT *) override {
    return WINCODEC_ERR_UNSUPPORTEDOPERATION;
  }
  STDMETHODIMP GetThumbnail(IWICBitmapSource **) override { return WINCODEC_ERR_CODECNOTHUMBNAIL; }
  STDMETHODIMP GetFrameCount(UINT *count) override {
    if (count == nullptr) return E_INVALIDARG;
    Lock lock(section_);
    if (shot_ == nullptr) return WINCODEC_ERR_NOTINITIALIZED;
    *count = 1;
    return S_OK;
  }
  STDMETHODIMP GetFrame(UINT index, IWICBitmapFrameDecode **frame) override {
    if (frame == nullptr) return E_INVALIDARG;
    *frame = nullptr;
    // Held while the frame is built, so the pointer is tested and its reference taken as one step
    // with respect to Initialize.
    Lock lock(section_);
    if (shot_ == nullptr) return WINCODEC_ERR_NOTINITIALIZED;
    if (index != 0) return E_INVALIDARG;
    *frame = new (std::nothrow) ShotFrameDecode(shot_);
    return *frame != nullptr ? S_OK : E_OUTOFMEMORY;
  }

 private:
  CRITICAL_SECTION section_;
  SharedShot *shot_ = nullptr;
};

}  // namespace

// The new decoder starts with a count of 1. A successful QueryInterface makes it 2, and the
// Release brings it back to 1, which the caller owns. When the interface is not supported, the
// same Release takes it from 1 to 0 and destroys it, so both outcomes share one path.
HRESULT CreateShotDecoder(REFIID interface_id, void **object) {
  auto *decoder = new (std::nothrow) ShotDecoder;
  if (decoder == nullptr) return E_OUTOFMEMORY;
  HRESULT result = decoder->QueryInterface(interface_id, object);
  decoder->Release();
  return result;
}
