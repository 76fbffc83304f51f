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

// Values below this cannot be addresses of a process's memory on Windows.
constexpr DWORD_PTR kFirstAddress = 0x10000;

}  // namespace

extern "C" {

int WINAPI GetPluginInfo(int number, LPSTR buffer, int buffer_length) noexcept {
  if (number < 0 || number >= kInformationCount || buffer_length < 1) return 0;
  lstrcpynA(buffer, kInformation[number], buffer_length);
  return lstrlenA(buffer);
}

int WINAPI IsSupported(LPCSTR, DWORD_PTR source) noexcept {
  if (source >= kFirstAddress) return CheckHeader(reinterpret_cast<const std::uint8_t *>(source));

  // A handle the host opened: read from where it stands, and leave it there.
  std::uint8_t header[kMinimumPictureLength];
  DWORD read = 0;
  HANDLE file = reinterpret_cast<HANDLE>(source);
  if (!ReadFile(file, header, sizeof header, &read, nullptr) || read < sizeof header) return 0;
  return CheckHeader(header);
}

int WINAPI GetPreview(LPCSTR, LONG, UINT, HLOCAL *, HLOCAL *, ProgressCallback *,
                      LONG) noexcept {
  return SPI_NOT_IMPLEMENTED;
}

}  // extern "C"
