// What only the real module shows: its PE file, its calling convention, and
// handles that outlive it.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/support/pictures.h"
#include "tools/plugin_api.h"

namespace {

constexpr const char *kModule = "ifquill.spi";

std::vector<std::uint8_t> ReadModuleFile() {
  std::ifstream in(kModule, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Reads the PE file as a loader would, from the raw bytes.
class PeFile {
 public:
  explicit PeFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  bool Valid() const {
    return bytes_.size() > 0x40 && Read16(0) == 0x5A4D && Read32(NtHeaders()) == 0x00004550;
  }
  std::uint16_t Machine() const { return Read16(NtHeaders() + 4); }
  std::uint16_t Characteristics() const { return Read16(NtHeaders() + 22); }
  std::uint16_t OptionalMagic() const { return Read16(OptionalHeader()); }

  std::vector<std::string> ExportNames() const {
    std::uint32_t directory = Rva(DataDirectory(0));
    if (directory == 0) return {};
    std::uint32_t count = Read32(directory + 24);
    std::uint32_t names = Rva(Read32(directory + 32));
    std::vector<std::string> result;
    for (std::uint32_t i = 0; i < count; ++i) result.push_back(String(Rva(Read32(names + 4 * i))));
    return result;
  }
  std::uint32_t ExportFunctionCount() const {
    std::uint32_t directory = Rva(DataDirectory(0));
    return directory == 0 ? 0 : Read32(directory + 20);
  }

  std::vector<std::string> ImportedDlls() const {
    std::vector<std::string> result;
    std::uint32_t descriptor = Rva(DataDirectory(1));
    for (; descriptor != 0 && Read32(descriptor + 12) != 0; descriptor += 20) {
      result.push_back(String(Rva(Read32(descriptor + 12))));
    }
    return result;
  }

 private:
  std::uint16_t Read16(std::size_t at) const { return static_cast<std::uint16_t>(bytes_.at(at) | bytes_.at(at + 1) << 8); }
  std::uint32_t Read32(std::size_t at) const { return Read16(at) | std::uint32_t{Read16(at + 2)} << 16; }
  std::uint32_t NtHeaders() const { return Read32(0x3C); }
  std::uint32_t OptionalHeader() const { return NtHeaders() + 24; }
  std::uint32_t SectionTable() const { return OptionalHeader() + Read16(NtHeaders() + 20); }
  std::uint32_t DataDirectory(int index) const { return Read32(OptionalHeader() + 96 + 8 * index); }
  std::string String(std::size_t at) const {
    std::string text;
    while (bytes_.at(at) != 0) text += static_cast<char>(bytes_.at(at++));
    return text;
  }
  // The file offset of a relative virtual address, through the section table.
  std::uint32_t Rva(std::uint32_t rva) const {
    if (rva == 0) return 0;
    for (std::uint16_t i = 0; i < Read16(NtHeaders() + 6); ++i) {
      std::uint32_t section = SectionTable() + 40 * i;
      std::uint32_t start = Read32(section + 12);
      std::uint32_t size = Read32(section + 8);
      if (rva >= start && rva < start + size) return rva - start + Read32(section + 20);
    }
    return 0;
  }

  std::vector<std::uint8_t> bytes_;
};

TEST(ModuleFile, IsAn386DllWithFiveExportsAndSystemImports) {
  PeFile pe(ReadModuleFile());
  ASSERT_TRUE(pe.Valid());
  EXPECT_EQ(pe.Machine(), 0x14C) << "i386";
  EXPECT_EQ(pe.OptionalMagic(), 0x10B) << "PE32";
  EXPECT_TRUE(pe.Characteristics() & 0x2000) << "a DLL";
  EXPECT_EQ(pe.ExportNames(), (std::vector<std::string>{"GetPicture", "GetPictureInfo",
                                                        "GetPluginInfo", "GetPreview",
                                                        "IsSupported"}));
  EXPECT_EQ(pe.ExportFunctionCount(), 5u) << "nothing exported by ordinal alone";
  // A clean Windows has its system DLLs and nothing of MinGW's.
  const std::set<std::string> system = {"KERNEL32.dll", "msvcrt.dll", "USER32.dll",
                                        "ADVAPI32.dll", "ntdll.dll"};
  std::vector<std::string> imports = pe.ImportedDlls();
  EXPECT_FALSE(imports.empty());
  for (const std::string &dll : imports) EXPECT_TRUE(system.count(dll)) << dll;
}

// Calls `function` with `count` 32-bit arguments the way a host does, and
// tells how far the stack pointer moved: 0 when the callee removed them.
int StackDriftOfCall(void *function, const std::uint32_t *arguments, std::uint32_t count) {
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
  auto address = [](const void *p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); };
  const std::uint32_t plugin_info[] = {0, address(text), sizeof text};
  const std::uint32_t supported[] = {0, address(picture.data())};
  const std::uint32_t picture_info[] = {address(picture.data()), 200, 1, address(&info)};
  const std::uint32_t get_picture[] = {address(picture.data()), 200, 1, address(&bitmap[0]),
                                       address(&bitmap[1]), 0, 0};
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
  EXPECT_STREQ(text, "00IN");
  LocalFree(info.hInfo);
  LocalFree(bitmap[0]);
  LocalFree(bitmap[1]);
  FreeLibrary(module);
}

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
  ASSERT_EQ(GetModuleHandleA(kModule), nullptr) << "the module is still loaded";

  EXPECT_EQ(LocalSize(bitmap.info), 40u);
  EXPECT_EQ(TopDownPixels(bitmap, 29, 13), pixels);
  EXPECT_STREQ(static_cast<const char *>(info.hInfo),
               "Score: 123456\r\nSlow: 1.250000%\r\nSpellName: Fixture Sign");
  EXPECT_EQ(LocalFree(info.hInfo), nullptr);
}

TEST(ModuleLocale, FullStopWhateverTheHostLocale) {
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
  header.resize(104, 0);
  PictureInfo info;
  ASSERT_EQ(plugin.GetPictureInfo(reinterpret_cast<const char *>(header.data()), 104, 1, &info),
            0);
  EXPECT_STREQ(static_cast<const char *>(info.hInfo), "Score: 500\r\nSlow: 2.500000%");
  LocalFree(info.hInfo);
  FreeLibrary(module);
  std::setlocale(LC_ALL, "C");
}

}  // namespace
