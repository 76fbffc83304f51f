#include "format/best_shot_header.h"
#include "plugin/exports.h"
#include "plugin/result_codes.h"

namespace {

const char *const kInformation[] = {
    "00IN",  // interface version: an import filter
    "\"Mirrowind\" BestShotImage import plug-in ver0.04",
    "*.dat",
    "\"Mirrowind\" BestShotImage(*.dat)",
};
constexpr int kInformationCount = sizeof kInformation / sizeof kInformation[0];

bool IsInformationNumber(int number) { return number >= 0 && number < kInformationCount; }

}  // namespace

extern "C" {

int WINAPI GetPluginInfo(int number, LPSTR buffer, int buffer_length) noexcept {
  if (!IsInformationNumber(number) || buffer_length < 1) return 0;
  lstrcpynA(buffer, kInformation[number], buffer_length);
  return lstrlenA(buffer);
}

// The strings are ASCII, so each character is one UTF-16 unit; the same
// truncation as lstrcpynA, counted in units.
int WINAPI GetPluginInfoW(int number, LPWSTR buffer, int buffer_length) noexcept {
  if (!IsInformationNumber(number) || buffer_length < 1) return 0;
  const char *text = kInformation[number];
  int length = 0;
  for (; length < buffer_length - 1 && text[length] != '\0'; ++length) {
    buffer[length] = static_cast<WCHAR>(text[length]);
  }
  buffer[length] = 0;
  return length;
}

int WINAPI IsSupported(LPCSTR, SupportedSource source) noexcept {
  if (!IsHostFileHandle(source)) {
    return CheckHeader(reinterpret_cast<const std::uint8_t *>(source));
  }

  // A handle the host opened: read from where it stands, and leave it there.
  std::uint8_t header[kMinimumPictureLength];
  DWORD read = 0;
  HANDLE file = reinterpret_cast<HANDLE>(source);
  if (!ReadFile(file, header, sizeof header, &read, nullptr) || read < sizeof header) return 0;
  return CheckHeader(header);
}

int WINAPI IsSupportedW(LPCWSTR, SupportedSource source) noexcept {
  return IsSupported(nullptr, source);
}

int WINAPI GetPreview(LPCSTR, SourceLength, UINT, HLOCAL *, HLOCAL *, ProgressCallback *,
                      HostData) noexcept {
  return SPI_NOT_IMPLEMENTED;
}

int WINAPI GetPreviewW(LPCWSTR, SourceLength, UINT, HLOCAL *, HLOCAL *, ProgressCallback *,
                       HostData) noexcept {
  return SPI_NOT_IMPLEMENTED;
}

}  // extern "C"
