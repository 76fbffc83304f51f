// What only the real module shows: its PE file, its calling convention, and
// handles that outlive it. Built for 32 bits against ifquill.spi, for 64
// bits against ifquill.sph.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/support/pe_file.h"
#include "tests/support/pictures.h"
#include "tools/plugin_api.h"

namespace {

constexpr const char *kModule = kPluginModule;
// The test's own pointer size stands for the module's, since a process can load only modules of
// its own width.
constexpr bool k64Bits = sizeof(void *) == 8;

// Reads the file as it lies on disk, without loading it. If it cannot be opened the result is an
// empty vector and not an error, so the tests assert Valid() before they look at anything else.
std::vector<std::uint8_t> ReadModuleFile() {
  std::ifstream in(kModule, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(ModuleFile, IsADllOfItsWidthWithItsExportsAndSystemImports) {
  PeFile pe(ReadModuleFile());
  ASSERT_TRUE(pe.Valid());
  EXPECT_EQ(pe.Machine(), k64Bits ? 0x8664 : 0x14C) << "x86-64 or i386";
  EXPECT_EQ(pe.OptionalMagic(), k64Bits ? 0x20B : 0x10B) << "PE32+ or PE32";
  EXPECT_TRUE(pe.Characteristics() & 0x2000) << "a DLL";
  // The vectors are compared element by element, so the names must stay in byte order:
  // GetPictureInfoW comes before GetPictureW because 'I' sorts before 'W'. A new export has to be
  // put in its place here, not at the end.
  std::vector<std::string> exports = {"GetPicture", "GetPictureInfo", "GetPluginInfo",
                                      "GetPreview", "IsSupported"};
  if (k64Bits) {
    exports = {"GetPicture",      "GetPictureInfo", "GetPictureInfoW", "GetPictureW",
               "GetPluginInfo",   "GetPluginInfoW", "GetPreview",      "GetPreviewW",
               "IsSupported",     "IsSupportedW"};
  }
  EXPECT_EQ(pe.ExportNames(), exports);
  EXPECT_EQ(pe.ExportFunctionCount(), exports.size()) << "nothing exported by ordinal alone";
  // A clean Windows has its system DLLs and nothing of MinGW's.
  const std::set<std::string> system = {"KERNEL32.dll", "msvcrt.dll", "USER32.dll",
                                        "ADVAPI32.dll", "ntdll.dll"};
  std::vector<std::string> imports = pe.ImportedDlls();
  // Without this an empty import list would pass the loop below with nothing checked. The lookup
  // in the loop is case-sensitive, so a DLL has to be spelled in the set as the import table
  // spells it.
  EXPECT_FALSE(imports.empty());
  for (const std::string &dll : imports) EXPECT_TRUE(system.count(dll)) << dll;
}

// Every function the modules import, each checked to exist on Windows XP
// (and XP x64 for the 64-bit one). A new import must be checked and added:
// GetTickCount64, for one, is not there, and a module that imports it does
// not load at all.
const std::set<std::string> kOnWindowsXp = {
    "KERNEL32.dll!CloseHandle", "KERNEL32.dll!CreateFileA", "KERNEL32.dll!CreateFileW",
    "KERNEL32.dll!CreateSemaphoreW", "KERNEL32.dll!DeleteCriticalSection",
    "KERNEL32.dll!EnterCriticalSection", "KERNEL32.dll!FreeLibrary",
    "KERNEL32.dll!GetCurrentThreadId", "KERNEL32.dll!GetFileSize", "KERNEL32.dll!GetFileSizeEx",
    "KERNEL32.dll!GetLastError", "KERNEL32.dll!GetModuleHandleA", "KERNEL32.dll!GetModuleHandleW",
    "KERNEL32.dll!GetProcAddress", "KERNEL32.dll!InitializeCriticalSection",
    "KERNEL32.dll!IsDBCSLeadByteEx", "KERNEL32.dll!LeaveCriticalSection",
    "KERNEL32.dll!LoadLibraryA", "KERNEL32.dll!LocalAlloc", "KERNEL32.dll!LocalFree",
    "KERNEL32.dll!LocalLock", "KERNEL32.dll!LocalUnlock", "KERNEL32.dll!MultiByteToWideChar",
    "KERNEL32.dll!RaiseException", "KERNEL32.dll!ReadFile", "KERNEL32.dll!ReleaseSemaphore",
    "KERNEL32.dll!RtlCaptureContext", "KERNEL32.dll!RtlLookupFunctionEntry",
    "KERNEL32.dll!RtlUnwindEx", "KERNEL32.dll!RtlVirtualUnwind", "KERNEL32.dll!SetFilePointer",
    "KERNEL32.dll!SetFilePointerEx", "KERNEL32.dll!SetLastError", "KERNEL32.dll!Sleep",
    "KERNEL32.dll!TlsAlloc", "KERNEL32.dll!TlsFree", "KERNEL32.dll!TlsGetValue",
    "KERNEL32.dll!TlsSetValue", "KERNEL32.dll!VirtualProtect", "KERNEL32.dll!VirtualQuery",
    "KERNEL32.dll!WaitForSingleObject", "KERNEL32.dll!WideCharToMultiByte",
    "KERNEL32.dll!lstrcpynA", "KERNEL32.dll!lstrlenA",
    "msvcrt.dll!___lc_codepage_func", "msvcrt.dll!___mb_cur_max_func", "msvcrt.dll!__iob_func",
    "msvcrt.dll!__mb_cur_max", "msvcrt.dll!_amsg_exit", "msvcrt.dll!_assert",
    "msvcrt.dll!_errno", "msvcrt.dll!_initterm", "msvcrt.dll!_iob", "msvcrt.dll!_lock",
    "msvcrt.dll!_unlock", "msvcrt.dll!abort", "msvcrt.dll!atoi", "msvcrt.dll!calloc",
    "msvcrt.dll!fputc", "msvcrt.dll!fputs", "msvcrt.dll!free", "msvcrt.dll!fwrite",
    "msvcrt.dll!localeconv", "msvcrt.dll!malloc", "msvcrt.dll!memchr", "msvcrt.dll!memcmp",
    "msvcrt.dll!memcpy", "msvcrt.dll!memmove", "msvcrt.dll!memset", "msvcrt.dll!realloc",
    "msvcrt.dll!setlocale", "msvcrt.dll!strchr", "msvcrt.dll!strcmp", "msvcrt.dll!strerror",
    "msvcrt.dll!strlen", "msvcrt.dll!strncmp", "msvcrt.dll!vfprintf", "msvcrt.dll!wcslen",
};

// Looks up each import as "DLL!function", in exact spelling. The check goes one way only: a name
// in the set that the module no longer imports goes unnoticed.
TEST(ModuleFile, RunsOnWindowsXp) {
  PeFile pe(ReadModuleFile());
  ASSERT_TRUE(pe.Valid());
  for (const std::string &function : pe.ImportedFunctions()) {
    EXPECT_TRUE(kOnWindowsXp.count(function)) << function << " is not known to be on XP";
  }
  // XP is 5.1; XP x64 is 5.2.
  const std::uint16_t oldest = k64Bits ? 0x0502 : 0x0501;
  // The major version is in the high byte and the minor in the low one, so 0x0502 reads as 5.2.
  // Equality is asked for, so a linker default that moves either field up or down fails the test.
  EXPECT_EQ(pe.OsVersion(), oldest);
  EXPECT_EQ(pe.SubsystemVersion(), oldest);
}

// A DLL with static thread-local data crashes on XP when a host loads it
// with LoadLibrary; a threading runtime brings such data and a callback.
TEST(ModuleFile, HasNoThreadLocalDataAndOnlyTheRuntimesCallbacks) {
  PeFile pe(ReadModuleFile());
  ASSERT_TRUE(pe.Valid());
  PeFile::ThreadLocalData tls = pe.Tls();
  // The C runtime's own directory: its two markers and its two callbacks.
  EXPECT_LE(tls.template_bytes.size(), 2 * sizeof(void *));
  // The size limit leaves room for two pointers, 8 bytes at 32 bits and 16 at 64. A small variable
  // with an initial value could hide within it, but its nonzero bytes would show here.
  for (std::uint8_t byte : tls.template_bytes) EXPECT_EQ(byte, 0);
  EXPECT_EQ(tls.zero_fill, 0u);
  // An exact count: a threading runtime that registers a callback of its own makes it three.
  EXPECT_EQ(tls.callbacks, 2);
}

#if defined(__i386__)
// Calls `function` with `count` 32-bit arguments the way a host does, and
// tells how far the stack pointer moved: 0 when the callee removed them.
int StackDriftOfCall(void *function, const std::uint32_t *arguments, std::uint32_t count) {
  // ESP is kept in EBX, which a callee must preserve. ECX runs from `count` down to 1 and pushes
  // arguments[ECX - 1], so the last argument goes first and arguments[0] ends on top, as both
  // cdecl and stdcall expect. `count` must be at least 1, because `loop` decrements before it
  // tests. After the call EAX receives EBX - ESP, replacing the function's own result: one
  // argument left behind gives 4, one removed gives 0. ESP is then restored, so either kind of
  // function can be called.
  int drift;
  asm volatile(
      "movl %%esp, %%ebx\n\t"
      "movl %[count], %%ecx\n\t"
      "1:\n\t"
      "pushl -4(%[arguments],%%ecx,4)\n\t"
      "loop 1b\n\t"
      "call *%[function]\n\t"
      "movl %%ebx, %%eax\n\t"
      "subl %%esp, %%eax\n\t"
      "movl %%ebx, %%esp\n\t"
      : "=a"(drift)
      : [function] "S"(function), [arguments] "D"(arguments), [count] "m"(count)
      : "ebx", "ecx", "edx", "memory", "cc");
  return drift;
}

TEST(ModuleCalls, CalleeRemovesItsArguments) {
  HMODULE module = LoadLibraryA(kModule);
  ASSERT_NE(module, nullptr);
  char text[64];
  std::vector<std::uint8_t> picture = BestShotFile(1, 3, 2, CountingPixels(3, 2));
  PictureInfo info;
  HLOCAL bitmap[2] = {};
  // Nothing is lost in the cast, as this block is compiled for i386 only, where a pointer has 32
  // bits.
  auto address = [](const void *p) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
  };
  const std::uint32_t plugin_info[] = {0, address(text), sizeof text};
  const std::uint32_t supported[] = {0, address(picture.data())};
  const std::uint32_t picture_info[] = {address(picture.data()), 200, 1, address(&info)};
  const std::uint32_t get_picture[] = {address(picture.data()), 200, 1, address(&bitmap[0]),
                                       address(&bitmap[1]), 0, 0};
  // GetPreview takes the same seven arguments as GetPicture and shares its array. The counts must
  // match the real parameter lists: a stdcall callee removes what it declares, whatever was
  // pushed, so a wrong count here would appear as drift.
  struct {
    const char *name;
    const std::uint32_t *arguments;
    std::uint32_t count;
  } calls[] = {{"GetPluginInfo", plugin_info, 3}, {"IsSupported", supported, 2},
               {"GetPictureInfo", picture_info, 4}, {"GetPicture", get_picture, 7},
               {"GetPreview", get_picture, 7}};
  // The probe itself tells a function that leaves its arguments behind.
  const std::uint32_t string[] = {address("four")};
  ASSERT_EQ(StackDriftOfCall(reinterpret_cast<void *>(&std::strlen), string, 1), 4);
  for (const auto &call : calls) {
    void *function = reinterpret_cast<void *>(GetProcAddress(module, call.name));
    ASSERT_NE(function, nullptr) << call.name;
    EXPECT_EQ(StackDriftOfCall(function, call.arguments, call.count), 0) << call.name;
  }
  // The calls must also have done their work: the text arrives only if the arguments were pushed
  // in the right order.
  EXPECT_STREQ(text, "00IN");
  LocalFree(info.hInfo);
  LocalFree(bitmap[0]);
  LocalFree(bitmap[1]);
  FreeLibrary(module);
}
#endif  // x86-64 has one calling convention, in which the caller cleans up.

// A host may unload the plug-in while it still shows the picture. The blocks therefore have to
// come from the process's local heap, where LocalSize and LocalFree still work once the module's
// code and data are gone.
TEST(ModuleLifetime, HandedBlocksOutliveTheModule) {
  std::vector<std::uint8_t> pixels = MakeSyntheticPicture(29, 13, PictureContent::kMixed, 8);
  std::vector<std::uint8_t> bytes = BestShotFile(2, 29, 13, pixels);
  HMODULE module = LoadLibraryA(kModule);
  ASSERT_NE(module, nullptr);
  PluginApi plugin = LookUpPluginApi(module);
  HandedBitmap bitmap;
  PictureInfo info;
  ASSERT_EQ(plugin.GetPicture(reinterpret_cast<const char *>(bytes.data()),
                              static_cast<LONG>(bytes.size()), 1, &bitmap.info, &bitmap.bits,
                              nullptr, 0),
            0);
  ASSERT_EQ(plugin.GetPictureInfo(reinterpret_cast<const char *>(bytes.data()),
                                  static_cast<LONG>(bytes.size()), 1, &info),
            0);
  ASSERT_TRUE(FreeLibrary(module));
  // FreeLibrary only drops one reference. If another were still held the module would stay mapped,
  // and the checks below would prove nothing about blocks that outlive it.
  ASSERT_EQ(GetModuleHandleA(kModule), nullptr) << "the module is still loaded";

  // 40 bytes are one BITMAPINFOHEADER, with no colour table behind it.
  EXPECT_EQ(LocalSize(bitmap.info), 40u);
  EXPECT_EQ(TopDownPixels(bitmap, 29, 13), pixels);
  EXPECT_STREQ(static_cast<const char *>(info.hInfo),
               "Score: 123456\r\nSlow: 1.250000%\r\nSpellName: Fixture Sign");
  // LocalFree returns null on success and the handle itself on failure.
  EXPECT_EQ(LocalFree(info.hInfo), nullptr);
}

TEST(ModuleLocale, FullStopWhateverTheHostLocale) {
  // Locale names differ between C runtimes and systems, so several are tried and the first one
  // accepted is used.
  const char *comma_locales[] = {"German_Germany.1252", "German", "de-DE", "French"};
  const char *chosen = nullptr;
  for (const char *name : comma_locales) {
    if (std::setlocale(LC_ALL, name) != nullptr) {
      chosen = name;
      break;
    }
  }
  ASSERT_NE(chosen, nullptr) << "no locale with a decimal comma could be set";
  char probe[16];
  // An accepted name does not prove that the decimal sign changed, so the test formats a number
  // itself first. With a full stop still in force, the module's text would come out right for the
  // wrong reason.
  std::snprintf(probe, sizeof probe, "%.1f", 2.5);
  ASSERT_STREQ(probe, "2,5") << "the switch to " << chosen << " took no effect";

  HMODULE module = LoadLibraryA(kModule);
  ASSERT_NE(module, nullptr);
  PluginApi plugin = LookUpPluginApi(module);
  BestShotFields fields;
  fields.width = 640;
  fields.height = 480;
  fields.score = 500;
  fields.slow = 2.5f;
  std::vector<std::uint8_t> header = MakeBestShotHeader(fields);
  // The information comes from the header alone, so no pixel data follows these 104 bytes. No
  // spell name is set either, and the expected text ends after the Slow line without a line break.
  header.resize(104, 0);
  PictureInfo info;
  ASSERT_EQ(plugin.GetPictureInfo(reinterpret_cast<const char *>(header.data()), 104, 1, &info),
            0);
  EXPECT_STREQ(static_cast<const char *>(info.hInfo), "Score: 500\r\nSlow: 2.500000%");
  LocalFree(info.hInfo);
  FreeLibrary(module);
  // The locale belongs to the whole process, so it is set back for the tests that run after this
  // one.
  std::setlocale(LC_ALL, "C");
}

}  // namespace
