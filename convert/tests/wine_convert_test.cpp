// The real ifquill-convert.exe, started as a user would, on names that no
// ANSI code page holds: UTF-16 arguments and wide file functions all through.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "cli/file_system.h"
#include "convert/shot_conversion.h"
#include "tests/support/shot_files.h"
#include "tests/support/windows_program.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Japanese, Greek, Cyrillic and a character beyond the BMP: no single code
// page has them all.
const wchar_t kWideName[] =
    L"\u30B7\u30E7\u30C3\u30C8_\u03A9\u03BC\u03AD\u03B3\u03B1_\u0416_\U0001F600";

// The folder's own name holds the wide characters too, so even a test with a plain file name
// passes them through every path.
std::wstring TestFolder() { return TemporaryTestFolder(std::wstring(L"ifquill-convert-") + kWideName); }

Bytes ReadWholeFile(const std::wstring &path) {
  Bytes bytes;
  std::string error;
  EXPECT_EQ(ReadFileBytes(Path(path), UINT32_MAX, bytes, error), ReadOutcome::kRead) << error;
  return bytes;
}

using Finished = FinishedProgram;

// The arguments form one command line string, not a list, so paths go through Quoted before they
// are added.
Finished RunConverter(const std::wstring &arguments) {
  return RunProgram(L"ifquill-convert.exe " + arguments);
}

TEST(ConverterExe, ConvertsAFileWhoseNameNoCodePageHolds) {
  std::wstring folder = TestFolder();
  std::wstring shot = folder + L"\\" + kWideName + L".dat";
  std::wstring png = folder + L"\\" + kWideName + L".png";
  // A file left by an earlier run would make the first conversion fail, as the program does not
  // overwrite without --force.
  DeleteFileW(png.c_str());
  Bytes file = BestShotFile(2, 7, 5, CountingPixels(7, 5));
  ASSERT_TRUE(WriteWholeFile(shot, file));

  Finished run = RunConverter(Quoted(shot));
  EXPECT_EQ(run.status, 0u) << run.output;
  // Reported in UTF-8 through the pipe, the name intact.
  EXPECT_NE(run.output.find(DisplayName(Path(png))), std::string::npos) << run.output;
  // The same conversion done in this process at level 6: the program's default format and level
  // have to give identical bytes.
  ShotConversion expected = ConvertShot(file.data(), file.size(), ImageFormat::kPng, 6);
  EXPECT_EQ(ReadWholeFile(png), expected.image);

  // Not overwritten without --force, and the failure names the file.
  ASSERT_TRUE(WriteWholeFile(png, Bytes{'k', 'e', 'e', 'p'}));
  run = RunConverter(Quoted(shot));
  // Status 1 stands for a file that failed, apart from the 2 of a usage error.
  EXPECT_EQ(run.status, 1u);
  EXPECT_NE(run.output.find(DisplayName(Path(shot)) + ": "), std::string::npos) << run.output;
  EXPECT_EQ(ReadWholeFile(png), (Bytes{'k', 'e', 'e', 'p'}));
  run = RunConverter(L"--force " + Quoted(shot));
  EXPECT_EQ(run.status, 0u) << run.output;
  EXPECT_EQ(ReadWholeFile(png), expected.image);
  DeleteFileW(png.c_str());
  DeleteFileW(shot.c_str());
}

// The text chunks of a PNG file in order, each as its type and its data.
std::vector<std::pair<std::string, std::string>> TextChunks(const Bytes &png) {
  std::vector<std::pair<std::string, std::string>> chunks;
  // Chunks start after the 8-byte signature. Each has a 4-byte length, a 4-byte type, the data and
  // a 4-byte checksum, so 12 bytes are the least that can follow.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    std::size_t length = std::size_t{png[at]} << 24 | png[at + 1] << 16 | png[at + 2] << 8 |
                         png[at + 3];
    std::string type(png.begin() + at + 4, png.begin() + at + 8);
    // A length that reaches past the end stops the walk, and the chunks found so far are returned.
    if (at + 12 + length > png.size()) break;
    if (type == "tEXt" || type == "iTXt" || type == "zTXt") {
      chunks.emplace_back(type, std::string(png.begin() + at + 8, png.begin() + at + 8 + length));
    }
    // The length counts the data alone: the Score chunk below has 7 bytes, so the walk moves on by
    // 19. The checksum is passed over, not verified.
    at += 12 + length;
  }
  return chunks;
}

TEST(ConverterExe, WritesAJapaneseNameAsUtf8InternationalText) {
  std::wstring folder = TestFolder();
  std::wstring shot = folder + L"\\japanese.dat";
  std::wstring png = folder + L"\\japanese.png";
  DeleteFileW(png.c_str());
  BestShotFields fields;
  fields.kind = 2;
  fields.width = 3;
  fields.height = 2;
  fields.score = 7;
  fields.slow = 0.5f;
  fields.spell_name =
      "\x90\xAF\x95\x84\x81\x75\x83\x68\x83\x8A\x81\x5B\x83\x80\x83\x58\x83\x4A\x83\x43\x81\x76";
  ASSERT_TRUE(WriteWholeFile(shot, MakeBestShotFile(fields, CountingPixels(3, 2), 104)));

  Finished run = RunConverter(Quoted(shot));
  EXPECT_EQ(run.status, 0u) << run.output;
  // Keyword, compression flag and method, language tag, no translated
  // keyword, then the UTF-8 text: what the native program writes too.
  const std::string name = "星符「ドリームスカイ」";
  // The explicit length keeps the zero bytes, at which a plain literal would end.
  const std::string japanese("\0\0\0ja\0\0", 7);
  // The literals are split because \07 would be read as one octal escape. The lengths count
  // keyword, zero byte and text: 5 + 1 + 1 = 7 and 4 + 1 + 9 = 14. Comparing vectors also fixes
  // the order of the chunks.
  std::vector<std::pair<std::string, std::string>> expected = {
      {"tEXt", std::string("Score\0" "7", 7)},
      {"tEXt", std::string("Slow\0" "0.500000%", 14)},
      {"iTXt", "SpellName" + japanese + name},
      {"iTXt", "Comment" + japanese + "Score: 7\nSlow: 0.500000%\nSpellName: " + name},
  };
  EXPECT_EQ(TextChunks(ReadWholeFile(png)), expected);
  DeleteFileW(png.c_str());
  DeleteFileW(shot.c_str());
}

TEST(ConverterExe, SearchesAWideNamedFolderIntoAWideNamedOutput) {
  std::wstring folder = TestFolder() + L"\\tree";
  std::wstring output = TestFolder() + L"\\out-" + kWideName;
  // The results are not checked, since the folders may exist from an earlier run; if one is really
  // missing, the writes below fail. The parent has to come first.
  CreateDirectoryW(folder.c_str(), nullptr);
  CreateDirectoryW((folder + L"\\" + kWideName).c_str(), nullptr);
  Bytes file = BestShotFile(1, 3, 2, CountingPixels(3, 2));
  ASSERT_TRUE(WriteWholeFile(folder + L"\\" + kWideName + L"\\inner.dat", file));
  ASSERT_TRUE(WriteWholeFile(folder + L"\\other.dat", Bytes{'n', 'o'}));
  // The output repeats the path below the searched folder. The test does not create the output
  // folder, so the program has to make both levels.
  std::wstring png = output + L"\\" + kWideName + L"\\inner.png";
  DeleteFileW(png.c_str());

  Finished run = RunConverter(L"-j 4 -o " + Quoted(output) + L" " + Quoted(folder));
  EXPECT_EQ(run.status, 0u) << run.output;
  // other.dat holds no best shot and is counted as skipped, which leaves the status at 0.
  EXPECT_NE(run.output.find("1 converted, 1 skipped (not a best shot), 0 failed"),
            std::string::npos) << run.output;
  ShotConversion expected = ConvertShot(file.data(), file.size(), ImageFormat::kPng, 6);
  EXPECT_EQ(ReadWholeFile(png), expected.image);
}

TEST(ConverterExe, UsageErrorsExitWithTwo) {
  // No path at all is a usage error as well as an unknown option, while asking for help is a
  // success.
  EXPECT_EQ(RunConverter(L"").status, 2u);
  EXPECT_EQ(RunConverter(L"--bogus x").status, 2u);
  Finished help = RunConverter(L"--help");
  EXPECT_EQ(help.status, 0u);
  // Searching backwards from position 0 can match only there, so this checks that the output
  // begins with the usage line.
  EXPECT_EQ(help.output.rfind("Usage: ifquill-convert", 0), 0u) << help.output;
}

}  // namespace
