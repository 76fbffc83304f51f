// The codec DLL of this build's width, registered by regsvr32 in a fresh
// prefix and used through Wine's own imaging factory, as a WIC program does.
#include <gtest/gtest.h>
#include <propvarutil.h>
#include <shlwapi.h>
#include <wincodec.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "codec/codec_identity.h"
#include "codec/source_transform.h"
#include "codec/tests/shot_fixtures.h"
#include "format/best_shot_header.h"
#include "tests/support/pe_file.h"
#include "tests/support/process_resources.h"
#include "tools/lzss_encoder.h"

namespace {

// An in-process server must have the width of the process that loads it, so the test takes the DLL
// of its own pointer size.
constexpr bool k64Bits = sizeof(void *) == 8;
constexpr const wchar_t *kModuleName = k64Bits ? L"ifquill-wic-x64.dll" : L"ifquill-wic-x86.dll";

// An interface pointer, released at the end.
template <class T>
class Com {
 public:
  Com() = default;
  ~Com() { Reset(); }
  // A copy would hold the same pointer without a reference of its own, and both would release it.
  Com(const Com &) = delete;
  Com &operator=(const Com &) = delete;
  // Gives the address for a COM call to fill with a reference that this object then owns. What it
  // held before is released first, so one variable can serve several calls without a leak.
  T **Out() {
    Reset();
    return &pointer_;
  }
  void **OutVoid() { return reinterpret_cast<void **>(Out()); }
  // There is no check for null here, so callers first assert that the call which filled the
  // pointer succeeded.
  T *operator->() const { return pointer_; }
  T *Get() const { return pointer_; }
  // Clearing the pointer after the release makes a second Reset, such as the destructor's, do
  // nothing.
  void Reset() {
    if (pointer_ != nullptr) pointer_->Release();
    pointer_ = nullptr;
  }

 private:
  T *pointer_ = nullptr;
};

// The test program's own folder, with the backslash kept so that a file name can be appended:
// "C:\t\a.exe" gives "C:\t\". The DLL is expected beside the program.
std::wstring Folder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder = path;
  return folder.substr(0, folder.rfind(L'\\') + 1);
}
std::wstring ModulePath() { return Folder() + kModuleName; }

// GetTempPathW ends its path with a backslash, so callers append a name directly.
std::wstring TempFolder() {
  wchar_t path[MAX_PATH];
  GetTempPathW(MAX_PATH, path);
  return path;
}

// Runs a program of the prefix and gives its exit code. Wine may fail to
// start a process while the machine is loaded (its new process must reach
// the wineserver in time), which says nothing of the codec: creation is
// tried again, and a process that never starts fails the test by name.
DWORD Run(const std::wstring &command_line) {
  constexpr int kAttempts = 5;
  PROCESS_INFORMATION process = {};
  DWORD error = 0;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // CreateProcessW may write into the command line it is given, so each attempt starts from a
    // fresh copy.
    std::wstring line = command_line;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    if (CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process)) {
      error = 0;
      break;
    }
    error = GetLastError();
    Sleep(500);
  }
  // Reached with an error only when all five attempts failed, after 2.5 seconds of waiting. The
  // code returned is not 0, so callers that expect success fail too. One that expects a refusal
  // would be content with it, which is why the failure is also recorded here.
  if (error != 0) {
    ADD_FAILURE() << "could not start a process (error " << error << ")";
    return 0xFFFFFFFF;
  }
  // Callers look at the registry or at an exported file as soon as this returns, so the program
  // must have ended.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0xFFFFFFFF;
  if (!GetExitCodeProcess(process.hProcess, &code)) {
    ADD_FAILURE() << "no exit code (error " << GetLastError() << ")";
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

// The /s keeps regsvr32 from showing a message box that nobody would close, and the quotes keep a
// path with spaces in one piece. Exit code 0 means that the DLL's entry point was found and
// succeeded; the options choose the entry point.
DWORD Regsvr32(const std::wstring &options) {
  return Run(L"regsvr32.exe /s " + options + L" \"" + ModulePath() + L"\"");
}

// A file that cannot be opened gives an empty vector, which callers must tell from an empty file
// themselves. Reading stops at the first read that fails or brings nothing.
std::vector<std::uint8_t> ReadFileBytes(const std::wstring &path) {
  std::vector<std::uint8_t> bytes;
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char chunk[65536];
  DWORD read = 0;
  while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) {
    bytes.insert(bytes.end(), chunk, chunk + read);
  }
  CloseHandle(file);
  return bytes;
}

// ASSERT leaves this function but not its caller, so after a failure here the test goes on to its
// own checks. The file is opened without sharing and must be closed before a decoder can open it;
// CREATE_ALWAYS replaces what an earlier case left under the name.
void WriteFileBytes(const std::wstring &path, const std::vector<std::uint8_t> &bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

// The whole registry of the prefix, as regedit exports it.
std::vector<std::uint8_t> ExportRegistry() {
  std::wstring file = TempFolder() + L"codec-registry.reg";
  // An export left by an earlier run would pass for a new one if regedit wrote nothing, so it is
  // removed first.
  DeleteFileW(file.c_str());
  EXPECT_EQ(Run(L"regedit.exe /E \"" + file + L"\""), 0u);
  std::vector<std::uint8_t> bytes = ReadFileBytes(file);
  EXPECT_GT(bytes.size(), 1000u) << "regedit exported nothing";
  DeleteFileW(file.c_str());
  return bytes;
}

// The lines that one export has and the other lacks, for a readable failure.
std::string Difference(const std::vector<std::uint8_t> &before,
                       const std::vector<std::uint8_t> &after) {
  // Counts how often each line occurs, since the same value line can stand under many keys. Two
  // bytes make a character, low byte first, and a character beyond the first 256 becomes '?'. The
  // order of the lines is lost, so callers compare the raw bytes to decide and use this just to
  // explain.
  auto lines = [](const std::vector<std::uint8_t> &bytes) {
    std::map<std::string, int> result;
    std::string line;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {  // UTF-16 after its mark
      char c = bytes[i + 1] == 0 ? static_cast<char>(bytes[i]) : '?';
      if (c == '\n') {
        ++result[line];
        line.clear();
      } else if (c != '\r') {
        line += c;
      }
    }
    return result;
  };
  std::map<std::string, int> a = lines(before), b = lines(after);
  std::string report;
  for (const auto &[line, count] : b) {
    // Looking up a missing line adds it with a count of 0, so a line in one export alone needs no
    // case of its own. A line added to `a` here cannot be reported by the second loop, as no count
    // is below 0.
    if (a[line] < count) report += "+ " + line + "\n";
  }
  for (const auto &[line, count] : a) {
    if (b[line] < count) report += "- " + line + "\n";
  }
  return report;
}

// The text has its braces, the form in which class ids stand in the registry. That is 38
// characters and the terminator, within the 40 given.
std::wstring GuidText(const GUID &guid) {
  wchar_t text[40];
  StringFromGUID2(guid, text, 40);
  return text;
}

// Lets one comparison of strings express both "has this value" and "has none".
const std::wstring kAbsent = L"(absent)";

// A string value, or kAbsent.
std::wstring StringValue(HKEY root, const std::wstring &key, const wchar_t *name) {
  wchar_t value[1024];
  // The size is in bytes, not in characters. A null name reads the key's default value, and a
  // value of another type than REG_SZ counts as absent too.
  DWORD size = sizeof value;
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) !=
      ERROR_SUCCESS) {
    return kAbsent;
  }
  return value;
}

bool KeyExists(HKEY root, const std::wstring &key) {
  HKEY opened;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  RegCloseKey(opened);
  return true;
}

// A 32-bit module on 64-bit Windows leaves Explorer's handlers to the
// 64-bit one: Explorer is a 64-bit program there.
bool SetsShellHandlers() {
  BOOL wow64 = FALSE;
  // False just for a 32-bit process on a 64-bit system. If the system cannot answer, the process
  // is taken for a native one.
  return !IsWow64Process(GetCurrentProcess(), &wow64) || !wow64;
}
// The classes expected as handlers for .dat files; neither is the decoder's own class id.
const std::wstring kPhotoThumbnails = L"{C7657C4A-9F68-40FA-A4DF-96BC08EB3551}";
const std::wstring kPhotoPreview = L"{FFE2A43C-56B9-4BF5-9A79-CC6D4285608A}";

// The paths leave out the root, so the same set can be checked under the machine's classes and
// under the user's.
const std::wstring kClasses = L"Software\\Classes\\";
const std::wstring kDecoderKey = L"CLSID\\" + GuidText(kShotDecoderClsid);
const std::wstring kInstanceKey =
    L"CLSID\\{7ED96837-96F0-4812-B211-F13C24117ED3}\\Instance\\" + GuidText(kShotDecoderClsid);
// The key under ShellEx names the kind of handler, and its default value names the class that does
// the work. There is one such slot for each kind, so a program that got there first has to be left
// in place.
const std::wstring kThumbnailKey =
    L"SystemFileAssociations\\.dat\\ShellEx\\{E357FCCD-A995-4576-B01F-234630154E96}";
const std::wstring kPreviewKey =
    L"SystemFileAssociations\\.dat\\ShellEx\\{8895B1C6-B41F-4C1C-A562-0D564250836F}";

// Checks the complete set of values under one root; the tests call it for either scope.
// ThreadingModel "Both" matters to the thread test, whose threads live in the multithreaded
// apartment and use the objects without a proxy.
void ExpectRegisteredUnder(HKEY root) {
  EXPECT_EQ(StringValue(root, kClasses + kDecoderKey + L"\\InprocServer32", nullptr), ModulePath());
  EXPECT_EQ(StringValue(root, kClasses + kDecoderKey + L"\\InprocServer32", L"ThreadingModel"),
            L"Both");
  EXPECT_EQ(StringValue(root, kClasses + kDecoderKey, L"MimeTypes"), L"image/x-best-shot");
  EXPECT_EQ(StringValue(root, kClasses + kDecoderKey, L"FileExtensions"), L".dat");
  EXPECT_EQ(StringValue(root, kClasses + kDecoderKey, L"ContainerFormat"),
            GuidText(kShotContainerFormat));
  EXPECT_EQ(StringValue(root, kClasses + kDecoderKey, L"Vendor"), GuidText(kShotVendor));
  EXPECT_TRUE(KeyExists(
      root, kClasses + kDecoderKey + L"\\Formats\\{6FDDC324-4E03-4BFE-B185-3D77768DC90C}"));
  // RegGetValueW puts the true length into `size`, and the string is built from that length, so a
  // pattern with bytes after "BSTS" fails as well as a wrong one. One longer than 8 bytes does not
  // fit and fails the call.
  BYTE pattern[8] = {};
  DWORD size = sizeof pattern;
  EXPECT_EQ(RegGetValueW(root, (kClasses + kDecoderKey + L"\\Patterns\\0").c_str(), L"Pattern",
                         RRF_RT_REG_BINARY, nullptr, pattern, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(pattern), size), "BSTS");
  EXPECT_EQ(StringValue(root, kClasses + kInstanceKey, L"CLSID"), GuidText(kShotDecoderClsid));
  // On the 32-bit side of a 64-bit system the slots must be empty, not merely different.
  EXPECT_EQ(StringValue(root, kClasses + kThumbnailKey, nullptr),
            SetsShellHandlers() ? kPhotoThumbnails : kAbsent);
  EXPECT_EQ(StringValue(root, kClasses + kPreviewKey, nullptr),
            SetsShellHandlers() ? kPhotoPreview : kAbsent);
}

// Registered per machine for the decoding tests, and unregistered at the end,
// which must give back the registry as it was before the first test.
class PrefixRegistry : public testing::Environment {
 public:
  void SetUp() override {
    // Wine writes its display devices into the registry once a program first
    // reaches the desktop: reach it here, or they could land between the
    // export and the comparison, on a busy machine.
    GetDesktopWindow();
    DISPLAY_DEVICEW display{};
    display.cb = sizeof display;
    EnumDisplayDevicesW(nullptr, 0, &display, 0);
    // Every later comparison is made against this export, so it has to be taken before the DLL is
    // registered for the first time.
    pristine_ = ExportRegistry();
  }
  void TearDown() override {
    // The Registration tests undo their own work and never set `registered_`. There is something
    // to undo here just when a decoding test registered the DLL.
    if (registered_) {
      EXPECT_EQ(Regsvr32(L"/u"), 0u);
      std::vector<std::uint8_t> after = ExportRegistry();
      EXPECT_TRUE(after == pristine_) << "left in the registry:\n" << Difference(pristine_, after);
    }
  }
  static const std::vector<std::uint8_t> &Pristine() { return pristine_; }
  // Registers at the first call and answers from the flag afterwards. A failure leaves the flag
  // false, so the next test tries again.
  static bool EnsureRegistered() {
    if (!registered_) registered_ = Regsvr32(L"") == 0;
    return registered_;
  }
  static bool IsRegistered() { return registered_; }

 private:
  // Static, because tests reach these through the class and never hold the environment object,
  // which gtest owns.
  static std::vector<std::uint8_t> pristine_;
  static bool registered_;
};
std::vector<std::uint8_t> PrefixRegistry::pristine_;
bool PrefixRegistry::registered_ = false;

// These run first, from a registry that holds nothing of ours.
TEST(Registration, PerMachineWritesOurKeysAndUnregisteringRemovesExactlyThem) {
  // Holds only while these tests run ahead of the Codec ones, which is the order of the source.
  // Were they shuffled, the registration made for decoding would stand and this would stop the
  // test.
  ASSERT_FALSE(PrefixRegistry::IsRegistered());
  ASSERT_EQ(Regsvr32(L"/u"), 0u) << "unregistering what is not there is no failure";
  ASSERT_EQ(Regsvr32(L""), 0u);
  ExpectRegisteredUnder(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kClasses + kDecoderKey));
  // Registering twice must leave what registering once leaves: the single /u that follows has to
  // take everything away.
  ASSERT_EQ(Regsvr32(L""), 0u) << "registering twice";
  ASSERT_EQ(Regsvr32(L"/u"), 0u);
  std::vector<std::uint8_t> after = ExportRegistry();
  // The whole registry is compared and not just the keys known here, so a key written elsewhere,
  // or a parent key left empty, shows up too.
  EXPECT_TRUE(after == PrefixRegistry::Pristine()) << "left in the registry:\n"
                                                   << Difference(PrefixRegistry::Pristine(), after);
}

// Wine 8's HKEY_CLASSES_ROOT does not show the user's classes, so its
// factory finds no per-user registration: here the registry alone is checked.
TEST(Registration, PerUserWritesOnlyUnderTheUsersClasses) {
  // With /n regsvr32 does not call DllRegisterServer, and /i:user calls DllInstall with "user" as
  // its argument. With /u added, the same call is made to uninstall.
  ASSERT_EQ(Regsvr32(L"/n /i:user"), 0u);
  ExpectRegisteredUnder(HKEY_CURRENT_USER);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kClasses + kDecoderKey));
  ASSERT_EQ(Regsvr32(L"/u /n /i:user"), 0u);
  std::vector<std::uint8_t> after = ExportRegistry();
  EXPECT_TRUE(after == PrefixRegistry::Pristine()) << "left in the registry:\n"
                                                   << Difference(PrefixRegistry::Pristine(), after);
  EXPECT_NE(Regsvr32(L"/n /i:everyone"), 0u) << "an unknown scope is refused";
}

// Another program's handler for .dat, per machine and per user, with both
// registrations made and undone over it.
TEST(Registration, LeavesAnotherProgramsDatHandlersAlone) {
  // A made-up class id, unlike those the DLL writes, so it is plain whose value stands in the
  // slot.
  const std::wstring other = L"{0DD0C0DE-1234-4321-ABCD-0123456789AB}";
  const std::wstring thumbnail = kClasses + kThumbnailKey;
  const HKEY roots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
  // What this test adds as the other program's, to be taken away at its end.
  std::wstring added[2];
  for (int i = 0; i < 2; ++i) {
    HKEY root = roots[i];
    // Notes the highest key on the path that does not exist yet, so that deleting it takes away
    // what is planted below and nothing older. If Software\Classes exists without
    // SystemFileAssociations, the second is noted. This must come before the values are set, as
    // setting them creates the missing keys.
    added[i] = !KeyExists(root, L"Software\\Classes") ? L"Software\\Classes"
               : !KeyExists(root, kClasses + L"SystemFileAssociations")
                   ? kClasses + L"SystemFileAssociations"
                   : kClasses + L"SystemFileAssociations\\.dat";
    // The cleanup deletes this key whole, so it may not exist beforehand.
    ASSERT_FALSE(KeyExists(root, kClasses + L".dat"));
    // The byte count of a REG_SZ value includes its terminator, hence the size plus one.
    // RegSetKeyValueW also makes the keys on the way.
    ASSERT_EQ(RegSetKeyValueW(root, thumbnail.c_str(), nullptr, REG_SZ, other.c_str(),
                              static_cast<DWORD>((other.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetKeyValueW(root, (kClasses + L".dat").c_str(), nullptr, REG_SZ, L"Other.Data",
                              sizeof L"Other.Data"),
              ERROR_SUCCESS);
  }
  // The baseline holds the other program's values, so it is taken here; the pristine export would
  // not fit.
  std::vector<std::uint8_t> before = ExportRegistry();
  ASSERT_EQ(Regsvr32(L""), 0u);
  ASSERT_EQ(Regsvr32(L"/n /i:user"), 0u);
  // Both registrations stand at once at this point. The thumbnail slot was taken and must keep the
  // other class, while the preview slot was free and gets ours.
  for (HKEY root : roots) {
    EXPECT_EQ(StringValue(root, thumbnail, nullptr), other);
    EXPECT_EQ(StringValue(root, kClasses + kPreviewKey, nullptr),
              SetsShellHandlers() ? kPhotoPreview : kAbsent);
    EXPECT_EQ(StringValue(root, kClasses + L".dat", nullptr), L"Other.Data");
  }
  ASSERT_EQ(Regsvr32(L"/u"), 0u);
  ASSERT_EQ(Regsvr32(L"/u /n /i:user"), 0u);
  std::vector<std::uint8_t> after = ExportRegistry();
  // Unregistering has to look at what a slot holds before clearing it: the thumbnail value is not
  // ours and stays, the preview value is ours and goes.
  EXPECT_TRUE(after == before) << "changed in the registry:\n" << Difference(before, after);
  // The .dat key goes first, because the noted key may be Software\Classes itself, which contains
  // it. Results are not checked here; what stayed behind would show when the environment compares
  // the registry at the end.
  for (int i = 0; i < 2; ++i) {
    RegDeleteTreeW(roots[i], (kClasses + L".dat").c_str());
    RegDeleteTreeW(roots[i], added[i].c_str());
    RegDeleteKeyW(roots[i], added[i].c_str());
  }
}

// Checks the file itself, without loading it. A compiler's runtime DLL among the imports would
// keep the codec from loading on a machine that lacks it, so the imports are held to a short list.
TEST(ModuleFile, ExportsTheFiveEntryPointsAndImportsOnlySystemDlls) {
  std::ifstream in(ModulePath().c_str(), std::ios::binary);
  PeFile pe(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
  ASSERT_TRUE(pe.Valid());
  EXPECT_EQ(pe.Machine(), k64Bits ? 0x8664 : 0x14C);
  EXPECT_EQ(pe.ExportNames(),
            (std::vector<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllInstall",
                                      "DllRegisterServer", "DllUnregisterServer"}));
  // An export can have a number and no name. The list of names would not show it, but this count
  // does.
  EXPECT_EQ(pe.ExportFunctionCount(), 5u);
  for (const std::string &dll : pe.ImportedDlls()) {
    EXPECT_TRUE(dll == "KERNEL32.dll" || dll == "msvcrt.dll" || dll == "ADVAPI32.dll" ||
                dll == "ole32.dll" || dll == "SHELL32.dll")
        << dll;
  }
}

// The decoding tests: the codec registered per machine, the factory Wine's.
class Codec : public testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test's body, so the tests can use `factory_`
  // without checking it.
  void SetUp() override {
    ASSERT_TRUE(PrefixRegistry::EnsureRegistered());
    ASSERT_EQ(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IWICImagingFactory, factory_.OutVoid()),
              S_OK);
  }

  // SHCreateMemStream copies the bytes, so the vector may be a temporary. The caller owns the
  // reference returned and stores it through Out() of a Com.
  static IStream *MemoryStream(const std::vector<std::uint8_t> &bytes) {
    return SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
  }
  // Each path is noted for TearDown, which runs after the test's own decoders are gone. A name
  // used again is noted twice, and deleting it a second time does nothing.
  std::wstring WriteTemp(const std::wstring &name, const std::vector<std::uint8_t> &bytes) {
    std::wstring path = TempFolder() + name;
    WriteFileBytes(path, bytes);
    written_.push_back(path);
    return path;
  }
  void TearDown() override {
    for (const std::wstring &path : written_) DeleteFileW(path.c_str());
  }

  enum class Source { kFileName, kMemoryStream, kFileStream };
  // Builds a decoder along one of the three ways a program can take; `name` does not matter for a
  // stream in memory. The file stream also asks for metadata on load where the others ask for it
  // on demand. The stream is released on return, so the decoder has to keep a reference, or the
  // data, for itself.
  HRESULT DecoderFor(const std::vector<std::uint8_t> &bytes, const std::wstring &name,
                     Source source, Com<IWICBitmapDecoder> &decoder) {
    if (source == Source::kMemoryStream) {
      Com<IStream> stream;
      *stream.Out() = MemoryStream(bytes);
      return factory_->CreateDecoderFromStream(stream.Get(), nullptr,
                                               WICDecodeMetadataCacheOnDemand, decoder.Out());
    }
    std::wstring path = WriteTemp(name, bytes);
    if (source == Source::kFileName) {
      return factory_->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                 WICDecodeMetadataCacheOnDemand, decoder.Out());
    }
    Com<IStream> stream;
    HRESULT result = SHCreateStreamOnFileEx(path.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE,
                                            FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, stream.Out());
    if (FAILED(result)) return result;
    return factory_->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnLoad,
                                             decoder.Out());
  }

  static GUID ContainerOf(IWICBitmapDecoder *decoder) {
    // If the call fails this value stays, and it matches no real container.
    GUID format = GUID_NULL;
    decoder->GetContainerFormat(&format);
    return format;
  }

  // Copies a source, or a rectangle of it, and returns the rows packed. The buffer starts as 0xA5,
  // and the padding is checked for it afterwards. A rectangle 11 pixels wide at 3 bytes with 9 of
  // padding has a stride of 42, of which 33 are kept.
  static std::vector<std::uint8_t> Pixels(IWICBitmapSource *source, std::uint32_t bytes_per_pixel,
                                          const WICRect *rect = nullptr, UINT padding = 0) {
    UINT width = 0, height = 0;
    source->GetSize(&width, &height);
    if (rect != nullptr) width = rect->Width, height = rect->Height;
    UINT stride = width * bytes_per_pixel + padding;
    std::vector<std::uint8_t> buffer(std::size_t{stride} * height, 0xA5);
    EXPECT_EQ(source->CopyPixels(rect, stride, static_cast<UINT>(buffer.size()), buffer.data()),
              S_OK);
    // Without the padding, which must stay as it was.
    std::vector<std::uint8_t> packed;
    for (UINT y = 0; y < height; ++y) {
      const std::uint8_t *row = &buffer[std::size_t{y} * stride];
      packed.insert(packed.end(), row, row + width * bytes_per_pixel);
      for (UINT p = 0; p < padding; ++p) EXPECT_EQ(row[width * bytes_per_pixel + p], 0xA5);
    }
    return packed;
  }

  Com<IWICImagingFactory> factory_;
  std::vector<std::wstring> written_;
};

struct PictureCase {
  const char *what;
  std::vector<std::uint8_t> bytes;
};

// Pictures shared by several tests: both header kinds, the smallest size, odd widths and streams
// that stop too soon. The one that ends early supplies 20 of its 7 * 3 * 3 = 63 bytes; the
// literals written after the end marker must never be seen.
std::vector<PictureCase> PictureCases() {
  std::vector<std::uint8_t> long_shot = Shot(2, 29, 13, PictureContent::kScenery);
  LzssStreamWriter early;
  for (int i = 0; i < 20; ++i) early.Literal(static_cast<std::uint8_t>(200 - i));
  early.EndMarker();
  for (int i = 0; i < 20; ++i) early.Literal(0xEE);
  BestShotFields fields;
  fields.width = 7;
  fields.height = 3;
  std::vector<std::uint8_t> ended = MakeBestShotHeader(fields);
  std::vector<std::uint8_t> stream = early.Finish();
  ended.insert(ended.end(), stream.begin(), stream.end());
  // Fills the file with zeros to 104 bytes, the least that is accepted as a shot.
  ended.resize(104, 0);
  return {
      {"short header, 29 x 13", Shot(1, 29, 13)},
      {"long header, 29 x 13", long_shot},
      {"1 x 1", Shot(1, 1, 1)},
      {"odd width 3 x 5", Shot(2, 3, 5)},
      {"640 x 480", Shot(1, 640, 480, PictureContent::kScenery)},
      {"cut in half",
       std::vector<std::uint8_t>(long_shot.begin(), long_shot.begin() + long_shot.size() / 2)},
      {"only the header", std::vector<std::uint8_t>(long_shot.begin(), long_shot.begin() + 104)},
      {"ended early", ended},
  };
}

// The names include .png and no extension at all, so the decoder must be chosen by the content.
TEST_F(Codec, EveryShotThroughEverySourceAndNameGivesTheReferencePixels) {
  const struct {
    Source source;
    const wchar_t *name;
  } sources[] = {{Source::kFileName, L"codec-shot.dat"},
                 {Source::kFileName, L"codec-shot.png"},
                 {Source::kMemoryStream, L""},
                 {Source::kFileStream, L"codec-shot.dat"},
                 {Source::kFileStream, L"codec-shot"}};
  for (const PictureCase &picture : PictureCases()) {
    std::vector<std::uint8_t> expected = ReferencePicture(picture.bytes);
    // Reads the size from the file's bytes, so the expected width and height do not come from the
    // codec.
    BestShotHeader header(picture.bytes.data());
    for (const auto &source : sources) {
      SCOPED_TRACE(std::string(picture.what) + ", source " +
                   std::to_string(static_cast<int>(source.source)));
      // Decoder and frame live inside the loop for a reason: the next round rewrites a file of the
      // same name, which fails while a decoder still has it open.
      Com<IWICBitmapDecoder> decoder;
      ASSERT_EQ(DecoderFor(picture.bytes, source.name, source.source, decoder), S_OK);
      EXPECT_EQ(ContainerOf(decoder.Get()), kShotContainerFormat);
      UINT frames = 0;
      EXPECT_EQ(decoder->GetFrameCount(&frames), S_OK);
      EXPECT_EQ(frames, 1u);
      Com<IWICBitmapFrameDecode> frame;
      ASSERT_EQ(decoder->GetFrame(0, frame.Out()), S_OK);
      UINT width = 0, height = 0;
      EXPECT_EQ(frame->GetSize(&width, &height), S_OK);
      EXPECT_EQ(width, header.Width());
      EXPECT_EQ(height, header.Height());
      WICPixelFormatGUID format;
      EXPECT_EQ(frame->GetPixelFormat(&format), S_OK);
      EXPECT_EQ(format, GUID_WICPixelFormat24bppBGR);
      double dpi_x = 0, dpi_y = 0;
      EXPECT_EQ(frame->GetResolution(&dpi_x, &dpi_y), S_OK);
      EXPECT_EQ(dpi_x, 96.0);
      EXPECT_EQ(dpi_y, 96.0);
      EXPECT_TRUE(Pixels(frame.Get(), 3) == expected);
    }
  }
}

TEST_F(Codec, RectanglesAtPaddedStridesAndArgumentChecks) {
  std::vector<std::uint8_t> bytes = Shot(1, 37, 21);
  std::vector<std::uint8_t> expected = ReferencePicture(bytes);
  Com<IWICBitmapDecoder> decoder;
  ASSERT_EQ(DecoderFor(bytes, L"", Source::kMemoryStream, decoder), S_OK);
  Com<IWICBitmapFrameDecode> frame;
  ASSERT_EQ(decoder->GetFrame(0, frame.Out()), S_OK);
  const WICRect rects[] = {
      {0, 0, 37, 21}, {5, 3, 11, 7}, {36, 20, 1, 1}, {0, 10, 37, 1}, {1, 0, 1, 21}};
  for (const WICRect &rect : rects) {
    for (UINT padding : {0u, 1u, 3u, 9u}) {
      std::vector<std::uint8_t> want;
      for (int y = rect.Y; y < rect.Y + rect.Height; ++y) {
        // The wanted rows are cut from the packed reference: for {5, 3, 11, 7} the first starts at
        // byte (3 * 37 + 5) * 3 = 348 and is 33 long.
        auto row = expected.begin() + (y * 37 + rect.X) * 3;
        want.insert(want.end(), row, row + rect.Width * 3);
      }
      EXPECT_TRUE(Pixels(frame.Get(), 3, &rect, padding) == want)
          << rect.X << "," << rect.Y << " " << rect.Width << "x" << rect.Height << " +" << padding;
    }
  }
  std::vector<std::uint8_t> buffer(37 * 3 * 21 + 64);
  // A row takes 37 * 3 = 111 bytes. The stride of 110 comes with a buffer that is too small as
  // well, and the answer must be the invalid argument, so the stride is judged before the size.
  // The last case passes with 112 * 20 + 111 = 2351 bytes, one less than 21 full strides.
  const struct {
    WICRect rect;
    UINT stride;
    UINT size;
    HRESULT result;
  } checks[] = {
      {{0, 0, 38, 1}, 200, 200, E_INVALIDARG},
      {{-1, 0, 2, 2}, 200, 400, E_INVALIDARG},
      {{0, 20, 1, 2}, 3, 6, E_INVALIDARG},
      {{0, 0, 37, 21}, 110, 2000, E_INVALIDARG},
      {{0, 0, 37, 21}, 111, 111 * 21 - 1, WINCODEC_ERR_INSUFFICIENTBUFFER},
      {{0, 0, 37, 21}, 112, 112 * 20 + 111, S_OK},
  };
  for (const auto &check : checks) {
    EXPECT_EQ(frame->CopyPixels(&check.rect, check.stride, check.size, buffer.data()), check.result)
        << check.rect.X << "," << check.rect.Y << " " << check.rect.Width << "x"
        << check.rect.Height;
  }
  EXPECT_EQ(frame->CopyPixels(nullptr, 111, 111 * 21, nullptr), E_INVALIDARG);
}

TEST_F(Codec, ConvertedToPremultipliedBgraAndScaledAsExplorerDoes) {
  for (const PictureCase &picture : PictureCases()) {
    SCOPED_TRACE(picture.what);
    std::vector<std::uint8_t> expected = ReferencePicture(picture.bytes);
    BestShotHeader header(picture.bytes.data());
    Com<IWICBitmapDecoder> decoder;
    ASSERT_EQ(DecoderFor(picture.bytes, L"", Source::kMemoryStream, decoder), S_OK);
    Com<IWICBitmapFrameDecode> frame;
    ASSERT_EQ(decoder->GetFrame(0, frame.Out()), S_OK);

    Com<IWICBitmapSource> converted;
    ASSERT_EQ(WICConvertBitmapSource(GUID_WICPixelFormat32bppPBGRA, frame.Get(), converted.Out()),
              S_OK);
    std::vector<std::uint8_t> bgra;
    for (std::size_t i = 0; i < expected.size(); i += 3) {
      // The codec's pixels have no alpha, so the conversion makes them opaque, and at an alpha of
      // 255 premultiplying leaves the colours as they are.
      bgra.insert(bgra.end(), {expected[i], expected[i + 1], expected[i + 2], 0xFF});
    }
    EXPECT_TRUE(Pixels(converted.Get(), 4) == bgra);

    // The same scaler over the reference pixels in a bitmap of WIC's own.
    Com<IWICBitmap> reference;
    UINT stride = header.Width() * 3;
    // CreateBitmapFromMemory gives WIC's scaler a source with known pixels. Both sides go through
    // the same scaler, so a difference would come from how the frame hands over its pixels and not
    // from the scaling.
    ASSERT_EQ(factory_->CreateBitmapFromMemory(
                  header.Width(), header.Height(), GUID_WICPixelFormat24bppBGR, stride,
                  static_cast<UINT>(expected.size()), expected.data(), reference.Out()),
              S_OK);
    UINT longest = header.Width() > header.Height() ? header.Width() : header.Height();
    // The longer side becomes 256 and the other follows, rounded down: 29 x 13 gives 256 x 114 and
    // 640 x 480 gives 256 x 192. Most of the pictures are enlarged by this.
    UINT thumb_width = header.Width() * 256 / longest,
         thumb_height = header.Height() * 256 / longest;
    // The modes fetch source pixels differently: Fant weighs several for each result, while the
    // other takes single ones.
    for (WICBitmapInterpolationMode mode :
         {WICBitmapInterpolationModeFant, WICBitmapInterpolationModeNearestNeighbor}) {
      Com<IWICBitmapScaler> scaled, scaled_reference;
      ASSERT_EQ(factory_->CreateBitmapScaler(scaled.Out()), S_OK);
      ASSERT_EQ(factory_->CreateBitmapScaler(scaled_reference.Out()), S_OK);
      ASSERT_EQ(scaled->Initialize(frame.Get(), thumb_width, thumb_height, mode), S_OK);
      ASSERT_EQ(scaled_reference->Initialize(reference.Get(), thumb_width, thumb_height, mode),
                S_OK);
      std::vector<std::uint8_t> thumbnail = Pixels(scaled.Get(), 3);
      EXPECT_EQ(thumbnail.size(), std::size_t{thumb_width} * thumb_height * 3);
      EXPECT_TRUE(thumbnail == Pixels(scaled_reference.Get(), 3)) << "mode " << mode;
    }
  }
}

// The frame's IWICBitmapSourceTransform, as Explorer's thumbnail cache and
// WIC's scaler use it: the closest size and format first, then copies at
// that size, whose rectangles are in its pixels.
TEST_F(Codec, SourceTransformDecodesAtAnySizeWithinThePicture) {
  auto copy = [](IWICBitmapSourceTransform *transform, UINT width, UINT height, const WICRect *rect,
                 UINT padding, std::vector<std::uint8_t> *packed) {
    // Width and height name the size of the whole scaled picture even when a rectangle is given;
    // the buffer is laid out for the rectangle alone.
    UINT columns = rect != nullptr ? rect->Width : width;
    UINT rows = rect != nullptr ? rect->Height : height;
    UINT stride = columns * 3 + padding;
    std::vector<std::uint8_t> buffer(std::size_t{stride} * rows, 0xA5);
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    HRESULT result = transform->CopyPixels(rect, width, height, &format, WICBitmapTransformRotate0,
                                           stride, static_cast<UINT>(buffer.size()), buffer.data());
    packed->clear();
    for (UINT y = 0; y < rows; ++y) {
      const std::uint8_t *row = &buffer[std::size_t{y} * stride];
      packed->insert(packed->end(), row, row + columns * 3);
      for (UINT p = 0; p < padding; ++p) EXPECT_EQ(row[columns * 3 + p], 0xA5);
    }
    return result;
  };
  for (const PictureCase &picture : PictureCases()) {
    SCOPED_TRACE(picture.what);
    BestShotHeader header(picture.bytes.data());
    UINT width = header.Width(), height = header.Height();
    Com<IWICBitmapDecoder> decoder;
    ASSERT_EQ(DecoderFor(picture.bytes, L"", Source::kMemoryStream, decoder), S_OK);
    Com<IWICBitmapFrameDecode> frame;
    ASSERT_EQ(decoder->GetFrame(0, frame.Out()), S_OK);
    Com<IWICBitmapSourceTransform> transform;
    ASSERT_EQ(frame->QueryInterface(__uuidof(IWICBitmapSourceTransform), transform.OutVoid()),
              S_OK);
    // COM demands that one object give the same IUnknown through each of its interfaces, so
    // comparing these pointers proves that frame and transform are one object.
    Com<IUnknown> from_frame, from_transform;
    ASSERT_EQ(frame->QueryInterface(IID_IUnknown, from_frame.OutVoid()), S_OK);
    ASSERT_EQ(transform->QueryInterface(IID_IUnknown, from_transform.OutVoid()), S_OK);
    EXPECT_EQ(from_frame.Get(), from_transform.Get()) << "one object";

    ReferenceSize thumbnail = ReferenceFitSize(width, height, 16, 16);
    // The smallest size, the full one, an uneven reduction, a thumbnail that fits 16 x 16 and a
    // single row. Rounding up keeps the third from reaching 0: 29 x 13 gives 15 x 5, and 1 x 1
    // stays 1 x 1.
    const UINT sizes[][2] = {{1, 1},
                             {width, height},
                             {(width + 1) / 2, (height + 2) / 3},
                             {thumbnail.width, thumbnail.height},
                             {width, 1}};
    for (const auto &size : sizes) {
      SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
      std::vector<std::uint8_t> expected = ReferenceScaledBgr(picture.bytes, size[0], size[1]);
      std::vector<std::uint8_t> got;
      for (UINT padding : {0u, 3u}) {
        ASSERT_EQ(copy(transform.Get(), size[0], size[1], nullptr, padding, &got), S_OK);
        EXPECT_TRUE(got == expected);
      }
      // The lower right quarter, and the last row alone.
      WICRect quarter = {static_cast<INT>(size[0] / 2), static_cast<INT>(size[1] / 2),
                         static_cast<INT>(size[0] - size[0] / 2),
                         static_cast<INT>(size[1] - size[1] / 2)};
      WICRect last_row = {0, static_cast<INT>(size[1] - 1), static_cast<INT>(size[0]), 1};
      // The quarter starts at half the size rounded down and so is never empty: 15 x 5 gives {7,
      // 2, 8, 3} and 1 x 1 gives {0, 0, 1, 1}. The one byte of padding puts each row at an offset
      // that is not a packed one.
      for (const WICRect &rect : {quarter, last_row}) {
        std::vector<std::uint8_t> want;
        for (int y = rect.Y; y < rect.Y + rect.Height; ++y) {
          auto row = expected.begin() + (std::size_t{static_cast<UINT>(y)} * size[0] + rect.X) * 3;
          want.insert(want.end(), row, row + rect.Width * 3);
        }
        ASSERT_EQ(copy(transform.Get(), size[0], size[1], &rect, 1, &got), S_OK);
        EXPECT_TRUE(got == want) << rect.X << "," << rect.Y << " " << rect.Width << "x"
                                 << rect.Height;
      }
    }
    // Scaled and full copies come from the same frame, so a size asked for through the transform
    // must not stick to its ordinary CopyPixels.
    EXPECT_TRUE(Pixels(frame.Get(), 3) == ReferencePicture(picture.bytes))
        << "the frame's own copies still the whole picture";

    // Each side is brought into the range from 1 to the picture's own on its own, without keeping
    // the proportions: for 29 x 13, asking 30 x 7 gives 29 x 7.
    const struct {
      UINT width, height, closest_width, closest_height;
    } closest[] = {{width, height, width, height},
                   {1, 1, 1, 1},
                   {0, 0, 1, 1},
                   {width + 1, 7, width, std::min(7u, height)},
                   {5000, 5000, width, height}};
    for (const auto &c : closest) {
      UINT w = c.width, h = c.height;
      ASSERT_EQ(transform->GetClosestSize(&w, &h), S_OK);
      EXPECT_EQ(w, c.closest_width) << c.width << "x" << c.height;
      EXPECT_EQ(h, c.closest_height) << c.width << "x" << c.height;
    }
  }

  Com<IWICBitmapDecoder> decoder;
  ASSERT_EQ(DecoderFor(Shot(1, 37, 21), L"", Source::kMemoryStream, decoder), S_OK);
  Com<IWICBitmapFrameDecode> frame;
  ASSERT_EQ(decoder->GetFrame(0, frame.Out()), S_OK);
  Com<IWICBitmapSourceTransform> transform;
  ASSERT_EQ(frame->QueryInterface(__uuidof(IWICBitmapSourceTransform), transform.OutVoid()), S_OK);
  // Asks for a format the frame does not give, so the answer has to be written over the question.
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppPBGRA;
  ASSERT_EQ(transform->GetClosestPixelFormat(&format), S_OK);
  EXPECT_EQ(format, GUID_WICPixelFormat24bppBGR);
  const struct {
    WICBitmapTransformOptions transform;
    BOOL supported;
  } transforms[] = {
      {WICBitmapTransformRotate0, TRUE},         {WICBitmapTransformRotate90, FALSE},
      {WICBitmapTransformRotate180, FALSE},      {WICBitmapTransformRotate270, FALSE},
      {WICBitmapTransformFlipHorizontal, FALSE}, {WICBitmapTransformFlipVertical, FALSE}};
  for (const auto &t : transforms) {
    // Starts as the opposite of the right answer, so a call that succeeds without writing is
    // caught.
    BOOL supported = !t.supported;
    ASSERT_EQ(transform->DoesSupportTransform(t.transform, &supported), S_OK);
    EXPECT_EQ(supported, t.supported) << t.transform;
  }
  EXPECT_EQ(transform->DoesSupportTransform(WICBitmapTransformRotate0, nullptr), E_INVALIDARG);
  UINT w = 5;
  EXPECT_EQ(transform->GetClosestSize(&w, nullptr), E_INVALIDARG);
  EXPECT_EQ(transform->GetClosestPixelFormat(nullptr), E_INVALIDARG);

  std::vector<std::uint8_t> buffer(37 * 3 * 21);
  // The picture is 37 x 21 and most cases ask for 10 x 5, whose rows take 30 bytes. A rectangle 11
  // wide would lie within the picture but not within that size. Full rows need 150 bytes, so 149
  // are too few, while at a stride of 32 the last row ends at 32 * 4 + 30 = 158.
  const struct {
    const char *what;
    UINT width, height;
    WICRect rect;
    UINT stride, size;
    HRESULT result;
  } checks[] = {
      {"a width of 0", 0, 10, {0, 0, 0, 0}, 60, 600, E_INVALIDARG},
      {"wider than the picture", 38, 10, {0, 0, 1, 1}, 3, 3, E_INVALIDARG},
      {"taller than the picture", 10, 22, {0, 0, 1, 1}, 3, 3, E_INVALIDARG},
      {"a rectangle beyond the size", 10, 5, {0, 0, 11, 1}, 33, 33, E_INVALIDARG},
      {"a stride too short", 10, 5, {0, 0, 10, 5}, 29, 150, E_INVALIDARG},
      {"a buffer too small", 10, 5, {0, 0, 10, 5}, 30, 149, WINCODEC_ERR_INSUFFICIENTBUFFER},
      {"the last row unpadded", 10, 5, {0, 0, 10, 5}, 32, 32 * 4 + 30, S_OK},
  };
  WICPixelFormatGUID bgr = GUID_WICPixelFormat24bppBGR, bgra = GUID_WICPixelFormat32bppBGRA;
  for (const auto &check : checks) {
    EXPECT_EQ(transform->CopyPixels(&check.rect, check.width, check.height, &bgr,
                                    WICBitmapTransformRotate0, check.stride, check.size,
                                    buffer.data()),
              check.result)
        << check.what;
  }
  // A stride of 40 and 200 bytes are right for four bytes a pixel, which leaves the format as the
  // one thing to refuse. It has an error of its own; a rotation counts as an invalid argument.
  EXPECT_EQ(transform->CopyPixels(nullptr, 10, 5, &bgra, WICBitmapTransformRotate0, 40, 200,
                                  buffer.data()),
            WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT);
  EXPECT_EQ(transform->CopyPixels(nullptr, 10, 5, &bgr, WICBitmapTransformRotate90, 30, 150,
                                  buffer.data()),
            E_INVALIDARG);
  EXPECT_EQ(transform->CopyPixels(nullptr, 10, 5, nullptr, WICBitmapTransformRotate0, 30, 150,
                                  buffer.data()),
            E_INVALIDARG);
  EXPECT_EQ(
      transform->CopyPixels(nullptr, 10, 5, &bgr, WICBitmapTransformRotate0, 30, 150, nullptr),
      E_INVALIDARG);
}

TEST_F(Codec, MetadataByItsQueryNames) {
  BestShotFields fields;
  fields.kind = 2;
  fields.width = 4;
  fields.height = 2;
  fields.score = 4294967295u;
  fields.slow = 2.5f;
  fields.spell_name = "\x83X\x83y\x83\x8B \"Dream\"";  // katakana in code page 932
  std::vector<std::uint8_t> long_shot = MakeBestShotFile(fields, CountingPixels(4, 2), 104);
  // The short shot is made from the same fields, spell name included, so it is the kind that must
  // decide whether the name is offered. The new score shows which file a reader belongs to.
  fields.kind = 1;
  fields.score = 1234567;
  std::vector<std::uint8_t> short_shot = MakeBestShotFile(fields, CountingPixels(4, 2), 104);

  for (const auto *bytes : {&long_shot, &short_shot}) {
    bool has_name = bytes == &long_shot;
    Com<IWICBitmapDecoder> decoder;
    ASSERT_EQ(DecoderFor(*bytes, L"", Source::kMemoryStream, decoder), S_OK);
    Com<IWICMetadataQueryReader> none;
    // The values belong to the frame, so the decoder itself has no reader to give.
    EXPECT_EQ(decoder->GetMetadataQueryReader(none.Out()), WINCODEC_ERR_UNSUPPORTEDOPERATION);
    Com<IWICBitmapFrameDecode> frame;
    ASSERT_EQ(decoder->GetFrame(0, frame.Out()), S_OK);
    Com<IWICMetadataQueryReader> reader;
    ASSERT_EQ(frame->GetMetadataQueryReader(reader.Out()), S_OK);
    GUID format;
    EXPECT_EQ(reader->GetContainerFormat(&format), S_OK);
    EXPECT_EQ(format, kShotContainerFormat);

    PROPVARIANT value;
    PropVariantInit(&value);
    ASSERT_EQ(reader->GetMetadataByName(L"/Score", &value), S_OK);
    EXPECT_EQ(value.vt, VT_UI4);
    EXPECT_EQ(value.ulVal, has_name ? 4294967295u : 1234567u);
    // Clearing leaves the variable empty for the next call and, for the spell name further down,
    // frees the string that the reader allocated.
    PropVariantClear(&value);
    ASSERT_EQ(reader->GetMetadataByName(L"/Slow", &value), S_OK);
    EXPECT_EQ(value.vt, VT_R4);
    EXPECT_EQ(value.fltVal, 2.5f);
    PropVariantClear(&value);
    if (has_name) {
      ASSERT_EQ(reader->GetMetadataByName(L"/SpellName", &value), S_OK);
      EXPECT_EQ(value.vt, VT_LPWSTR);
      EXPECT_EQ(std::wstring(value.pwszVal), L"\u30B9\u30DA\u30EB \"Dream\"");
      PropVariantClear(&value);
    } else {
      EXPECT_EQ(reader->GetMetadataByName(L"/SpellName", &value), WINCODEC_ERR_PROPERTYNOTFOUND);
    }
    EXPECT_EQ(reader->GetMetadataByName(L"/Comment", &value), WINCODEC_ERR_PROPERTYNOTFOUND);
    // A null value asks whether the name exists, without fetching anything.
    EXPECT_EQ(reader->GetMetadataByName(L"/Score", nullptr), S_OK);

    Com<IEnumString> names;
    ASSERT_EQ(reader->GetEnumerator(names.Out()), S_OK);
    std::vector<std::wstring> listed;
    LPOLESTR name = nullptr;
    // Next gives strings that the caller must free. The names come in a fixed order, and the list
    // leaves out the spell name for a short shot, just as the lookup above does not find it.
    while (names->Next(1, &name, nullptr) == S_OK) {
      listed.push_back(name);
      CoTaskMemFree(name);
    }
    std::vector<std::wstring> expected_names = {L"/Score", L"/Slow"};
    if (has_name) expected_names.push_back(L"/SpellName");
    EXPECT_EQ(listed, expected_names);
  }
}

TEST_F(Codec, NonShotsAreNeverTakenByOurDecoder) {
  // A real PNG, made by Wine's own encoder.
  std::vector<std::uint8_t> png;
  {
    Com<IStream> stream;
    *stream.Out() = SHCreateMemStream(nullptr, 0);
    Com<IWICBitmapEncoder> encoder;
    ASSERT_EQ(factory_->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Out()), S_OK);
    ASSERT_EQ(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache), S_OK);
    Com<IWICBitmapFrameEncode> frame;
    ASSERT_EQ(encoder->CreateNewFrame(frame.Out(), nullptr), S_OK);
    ASSERT_EQ(frame->Initialize(nullptr), S_OK);
    ASSERT_EQ(frame->SetSize(2, 2), S_OK);
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    ASSERT_EQ(frame->SetPixelFormat(&format), S_OK);
    std::vector<std::uint8_t> pixels = CountingPixels(2, 2);
    ASSERT_EQ(frame->WritePixels(2, 6, 12, pixels.data()), S_OK);
    // The frame has to be committed before the encoder, and the stream holds a finished PNG only
    // after both. Its length is therefore asked for afterwards.
    ASSERT_EQ(frame->Commit(), S_OK);
    ASSERT_EQ(encoder->Commit(), S_OK);
    STATSTG stat;
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    png.resize(static_cast<std::size_t>(stat.cbSize.QuadPart));
    LARGE_INTEGER zero = {};
    // The encoder leaves the stream where it stopped writing, so without going back to the start
    // the read would not get the file.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    ASSERT_EQ(stream->Read(png.data(), static_cast<ULONG>(png.size()), &read), S_OK);
  }
  std::vector<std::uint8_t> random(5000);
  // A generator with a fixed start gives the same bytes on each run, so a failure can be repeated.
  // The shift takes the higher bits, since the low bits of such a generator repeat after few
  // steps.
  std::uint32_t state = 12345;
  for (auto &byte : random)
    byte = static_cast<std::uint8_t>((state = state * 1103515245 + 12345) >> 16);
  std::vector<std::uint8_t> good = Shot(1, 8, 8);
  std::vector<std::uint8_t> short_file(good.begin(), good.begin() + 60);
  std::vector<std::uint8_t> unknown_kind = good;
  unknown_kind[4] = 3;
  std::vector<std::uint8_t> random_with_magic = random;
  std::copy(good.begin(), good.begin() + 4, random_with_magic.begin());

  const struct {
    const char *what;
    const std::vector<std::uint8_t> *bytes;
    HRESULT direct;  // our decoder's Initialize, asked directly
  } cases[] = {
      {"random bytes", &random, WINCODEC_ERR_UNKNOWNIMAGEFORMAT},
      {"a PNG named .dat", &png, WINCODEC_ERR_UNKNOWNIMAGEFORMAT},
      {"a short file", &short_file, WINCODEC_ERR_BADHEADER},
      {"an unknown kind", &unknown_kind, WINCODEC_ERR_BADHEADER},
      {"BSTS and random bytes", &random_with_magic, WINCODEC_ERR_BADHEADER},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    for (Source source : {Source::kFileName, Source::kMemoryStream}) {
      Com<IWICBitmapDecoder> decoder;
      HRESULT result = DecoderFor(*c.bytes, L"codec-other.dat", source, decoder);
      // The PNG carries a .dat name when it comes from a file and still has to reach the PNG
      // decoder: the extension we register must not draw it to ours.
      if (c.bytes == &png) {
        ASSERT_EQ(result, S_OK);
        EXPECT_EQ(ContainerOf(decoder.Get()), GUID_ContainerFormatPng);
      } else {
        // No decoder takes it. Wine passes on the refusal of the decoder
        // whose pattern matched (ours, for BSTS) instead of saying so.
        EXPECT_TRUE(FAILED(result)) << std::hex << result;
      }
    }
    Com<IWICBitmapDecoder> ours;
    // Created by its class id, our decoder sees the bytes without the factory first matching
    // patterns, which would keep most of these from it.
    ASSERT_EQ(CoCreateInstance(kShotDecoderClsid, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IWICBitmapDecoder, ours.OutVoid()),
              S_OK);
    Com<IStream> stream;
    *stream.Out() = MemoryStream(*c.bytes);
    // Starts with bits set, so the 0 expected must have been written. Not being able to decode is
    // an answer and not an error, hence S_OK.
    DWORD capability = 0xFFFF;
    EXPECT_EQ(ours->QueryCapability(stream.Get(), &capability), S_OK);
    EXPECT_EQ(capability, 0u);
    EXPECT_EQ(ours->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand), c.direct);
    UINT count = 0;
    // A refused Initialize must leave the decoder as it was before, with no frame to offer.
    EXPECT_EQ(ours->GetFrameCount(&count), WINCODEC_ERR_NOTINITIALIZED);
  }
}

// The picture is the stream's from its start, as for every WIC decoder,
// wherever the stream stands when it is given.
TEST_F(Codec, QueryCapabilityLeavesTheStreamWhereItWas) {
  std::vector<std::uint8_t> shot = Shot(2, 9, 9);
  Com<IStream> stream;
  *stream.Out() = MemoryStream(shot);
  Com<IStream> other;
  *other.Out() = MemoryStream(std::vector<std::uint8_t>(200, 'x'));
  Com<IWICBitmapDecoder> decoder;
  ASSERT_EQ(CoCreateInstance(kShotDecoderClsid, nullptr, CLSCTX_INPROC_SERVER,
                             IID_IWICBitmapDecoder, decoder.OutVoid()),
            S_OK);
  LARGE_INTEGER offset;
  ULARGE_INTEGER at;
  for (IStream *given : {stream.Get(), other.Get()}) {
    // The starts are the beginning, a place inside the header and one beyond the 104 bytes of the
    // least file. The stream of 200 'x' shows that a refusal puts the position back as well.
    for (LONGLONG start : {0, 7, 150}) {
      offset.QuadPart = start;
      given->Seek(offset, STREAM_SEEK_SET, nullptr);
      DWORD capability = 0xFFFF;
      ASSERT_EQ(decoder->QueryCapability(given, &capability), S_OK);
      EXPECT_EQ(capability,
                given == stream.Get() ? DWORD{WICBitmapDecoderCapabilityCanDecodeAllImages} : 0u);
      // Moving by 0 from the current place changes nothing and reports where the stream stands.
      offset.QuadPart = 0;
      given->Seek(offset, STREAM_SEEK_CUR, &at);
      EXPECT_EQ(at.QuadPart, static_cast<ULONGLONG>(start));
    }
  }
  // The loop left this stream at 150, so Initialize has to return to its start without help. A
  // second call is refused, and the picture of the first must still be there.
  ASSERT_EQ(decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnLoad), S_OK);
  EXPECT_EQ(decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnLoad),
            WINCODEC_ERR_WRONGSTATE);
  Com<IWICBitmapFrameDecode> frame;
  ASSERT_EQ(decoder->GetFrame(0, frame.Out()), S_OK);
  EXPECT_TRUE(Pixels(frame.Get(), 3) == ReferencePicture(shot));
  Com<IWICBitmapFrameDecode> second;
  // A shot has a single frame, so index 1 is out of range.
  EXPECT_EQ(decoder->GetFrame(1, second.Out()), E_INVALIDARG);
}

TEST_F(Codec, AnswersWhatItDoesNotDoAsWicSays) {
  Com<IWICBitmapDecoder> decoder;
  ASSERT_EQ(DecoderFor(Shot(1, 5, 5), L"", Source::kMemoryStream, decoder), S_OK);
  Com<IWICBitmapSource> source;
  EXPECT_EQ(decoder->GetPreview(source.Out()), WINCODEC_ERR_UNSUPPORTEDOPERATION);
  EXPECT_EQ(decoder->GetThumbnail(source.Out()), WINCODEC_ERR_CODECNOTHUMBNAIL);
  UINT count = 99;
  EXPECT_EQ(decoder->GetColorContexts(0, nullptr, &count), WINCODEC_ERR_UNSUPPORTEDOPERATION);
  Com<IWICPalette> palette;
  ASSERT_EQ(factory_->CreatePalette(palette.Out()), S_OK);
  EXPECT_EQ(decoder->CopyPalette(palette.Get()), WINCODEC_ERR_PALETTEUNAVAILABLE);
  Com<IWICBitmapFrameDecode> frame;
  ASSERT_EQ(decoder->GetFrame(0, frame.Out()), S_OK);
  EXPECT_EQ(frame->GetThumbnail(source.Out()), WINCODEC_ERR_CODECNOTHUMBNAIL);
  // Decoder and frame answer differently here: the decoder does not support the question, while
  // the frame does and says that there are 0 contexts.
  EXPECT_EQ(frame->GetColorContexts(0, nullptr, &count), S_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(frame->CopyPalette(palette.Get()), WINCODEC_ERR_PALETTEUNAVAILABLE);

  Com<IWICBitmapDecoderInfo> info;
  // Wine builds this information from the registry, so these strings show that what was registered
  // can also be read back by a program.
  ASSERT_EQ(decoder->GetDecoderInfo(info.Out()), S_OK);
  wchar_t text[64];
  UINT length = 0;
  EXPECT_EQ(info->GetMimeTypes(64, text, &length), S_OK);
  EXPECT_EQ(std::wstring(text), L"image/x-best-shot");
  EXPECT_EQ(info->GetFileExtensions(64, text, &length), S_OK);
  EXPECT_EQ(std::wstring(text), L".dat");
  GUID vendor;
  EXPECT_EQ(info->GetVendorGUID(&vendor), S_OK);
  EXPECT_EQ(vendor, kShotVendor);
}

TEST_F(Codec, EightThreadsDecodeAtOnce) {
  std::vector<std::uint8_t> bytes = Shot(1, 320, 200, PictureContent::kScenery);
  std::vector<std::uint8_t> expected = ReferencePicture(bytes);
  std::vector<std::uint8_t> thumbnail = ReferenceScaledBgr(bytes, 160, 100);
  Com<IWICBitmapDecoder> shared_decoder;
  ASSERT_EQ(DecoderFor(bytes, L"", Source::kMemoryStream, shared_decoder), S_OK);
  Com<IWICBitmapFrameDecode> shared;
  ASSERT_EQ(shared_decoder->GetFrame(0, shared.Out()), S_OK);
  // The threads count their good rounds and leave the judging to the main thread, which looks once
  // they are joined.
  std::atomic<int> right{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      // All threads join the multithreaded apartment, as main does, which lets them call the
      // shared frame directly.
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      for (int round = 0; round < 4; ++round) {
        // Its own decoder, and rows of the one frame that all share.
        Com<IWICImagingFactory> factory;
        Com<IStream> stream;
        *stream.Out() = MemoryStream(bytes);
        Com<IWICBitmapDecoder> decoder;
        Com<IWICBitmapFrameDecode> frame;
        // From here on `good` gates the calls that follow, so nothing is called through a pointer
        // that was not filled.
        bool good =
            CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                             IID_IWICImagingFactory, factory.OutVoid()) == S_OK &&
            factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                             decoder.Out()) == S_OK &&
            decoder->GetFrame(0, frame.Out()) == S_OK;
        std::vector<std::uint8_t> own(expected.size()), rows(expected.size());
        good = good &&
               frame->CopyPixels(nullptr, 960, static_cast<UINT>(own.size()), own.data()) == S_OK;
        // Takes every second row from the shared frame, even or odd by thread and round, so both
        // halves are being read at the same time. The rows replace those of the thread's own
        // decode, and one comparison at the end covers both.
        for (int y = (t + round) % 2; y < 200; y += 2) {
          WICRect row = {0, y, 320, 1};
          good = good && shared->CopyPixels(&row, 960, 960, &rows[y * 960]) == S_OK;
          std::memcpy(&own[y * 960], &rows[y * 960], 960);
        }
        // Half of them take the shared frame at a thumbnail's size between
        // the others' rows.
        if (t % 2 == 1) {
          // Asks the shared frame for another size while other threads copy its full rows.
          // Whatever the frame keeps of its last decode must not reach a thread that asked for the
          // other size.
          Com<IWICBitmapSourceTransform> transform;
          std::vector<std::uint8_t> small(thumbnail.size());
          WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
          good = good &&
                 shared->QueryInterface(__uuidof(IWICBitmapSourceTransform),
                                        transform.OutVoid()) == S_OK &&
                 transform->CopyPixels(nullptr, 160, 100, &format, WICBitmapTransformRotate0, 480,
                                       static_cast<UINT>(small.size()), small.data()) == S_OK &&
                 small == thumbnail;
        }
        if (good && own == expected) ++right;
      }
      CoUninitialize();
    });
  }
  for (std::thread &thread : threads) thread.join();
  // Eight threads with four rounds each.
  EXPECT_EQ(right.load(), 32);
}

TEST_F(Codec, AThousandDecodersLeaveNoHandlesOrMemoryBehind) {
  std::vector<std::uint8_t> bytes = Shot(2, 64, 48);
  // One complete use: decoder, frame, metadata reader and a full copy, released when the Com
  // objects go out of scope. A decoded picture kept by mistake would cost 64 * 48 * 3 = 9216 bytes
  // a round, over nine million in a thousand.
  auto cycle = [&] {
    Com<IWICBitmapDecoder> decoder;
    ASSERT_EQ(DecoderFor(bytes, L"", Source::kMemoryStream, decoder), S_OK);
    Com<IWICBitmapFrameDecode> frame;
    ASSERT_EQ(decoder->GetFrame(0, frame.Out()), S_OK);
    Com<IWICMetadataQueryReader> reader;
    ASSERT_EQ(frame->GetMetadataQueryReader(reader.Out()), S_OK);
    std::vector<std::uint8_t> pixels(64 * 48 * 3);
    ASSERT_EQ(frame->CopyPixels(nullptr, 192, static_cast<UINT>(pixels.size()), pixels.data()),
              S_OK);
  };
  // The first rounds fill caches and grow the heap once, so they come before the first measurement
  // and do not count as a leak.
  for (int i = 0; i < 50; ++i) cycle();
  ProcessResources before = MeasureProcessResources();
  for (int i = 0; i < 1000; ++i) cycle();
  ProcessResources after = MeasureProcessResources();
  std::printf("a thousand decoders: memory %llu -> %llu bytes, handle measure %llu -> %llu\n",
              static_cast<unsigned long long>(before.memory),
              static_cast<unsigned long long>(after.memory),
              static_cast<unsigned long long>(before.handles),
              static_cast<unsigned long long>(after.handles));
  // The process may take a little memory or a handle for itself meanwhile, hence the allowance;
  // what is looked for grows with the number of rounds.
  EXPECT_LE(after.memory, before.memory + kMemoryNoise);
  EXPECT_LE(after.handles, before.handles + 2);
}

TEST_F(Codec, CanUnloadOnceEveryObjectIsReleased) {
  // Loads the DLL by its path and holds it, so that its entry points can be called without COM in
  // between.
  HMODULE module = LoadLibraryW(ModulePath().c_str());
  ASSERT_NE(module, nullptr);
  auto can_unload = reinterpret_cast<HRESULT(STDAPICALLTYPE *)()>(
      reinterpret_cast<void *>(GetProcAddress(module, "DllCanUnloadNow")));
  auto get_class = reinterpret_cast<HRESULT(STDAPICALLTYPE *)(REFCLSID, REFIID, void **)>(
      reinterpret_cast<void *>(GetProcAddress(module, "DllGetClassObject")));
  ASSERT_NE(can_unload, nullptr);
  ASSERT_NE(get_class, nullptr);
  {
    Com<IClassFactory> factory;
    // The DLL serves one class, so an id that is not the decoder's is refused even when the
    // interface asked for is a proper one.
    EXPECT_EQ(get_class(IID_IWICBitmapDecoder, IID_IClassFactory, factory.OutVoid()),
              CLASS_E_CLASSNOTAVAILABLE);
    ASSERT_EQ(get_class(kShotDecoderClsid, IID_IClassFactory, factory.OutVoid()), S_OK);
    Com<IWICBitmapDecoder> decoder;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IWICBitmapDecoder, decoder.OutVoid()), S_OK);
    Com<IStream> stream;
    *stream.Out() = MemoryStream(Shot(2, 6, 6));
    ASSERT_EQ(decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand), S_OK);
    Com<IWICBitmapFrameDecode> frame;
    ASSERT_EQ(decoder->GetFrame(0, frame.Out()), S_OK);
    Com<IWICMetadataQueryReader> reader;
    ASSERT_EQ(frame->GetMetadataQueryReader(reader.Out()), S_OK);
    Com<IEnumString> names;
    ASSERT_EQ(reader->GetEnumerator(names.Out()), S_OK);
    // The enumerator came from the reader, the reader from the frame and the frame from the
    // decoder. Releasing them in that order, with the enumerator last, shows that each lives on
    // without the one that made it and that the last one alone still keeps the DLL in memory.
    decoder.Reset();
    frame.Reset();
    reader.Reset();
    EXPECT_EQ(can_unload(), S_FALSE) << "the enumerator still lives";
    names.Reset();
    // The class factory is still held here, so a factory alone does not keep the DLL loaded; a
    // program that needs that has to use LockServer, as the next lines do.
    EXPECT_EQ(can_unload(), S_OK);
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(can_unload(), S_FALSE);
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
  }
  EXPECT_EQ(can_unload(), S_OK);
  // The objects' code lies in the module. The block above has ended by now and released them, as a
  // release after this call could run into memory that is gone.
  FreeLibrary(module);
}

}  // namespace

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  // COM has to be ready before the first test creates a factory, and it is closed after the last
  // fixture has let go of its own. The environment must be added before the tests run, and gtest
  // deletes it.
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  testing::AddGlobalTestEnvironment(new PrefixRegistry);
  int result = RUN_ALL_TESTS();
  CoUninitialize();
  return result;
}
