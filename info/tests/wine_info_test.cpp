// The real ifquill-info.exe, started as a user would, on a folder and a file
// whose names no ANSI code page holds: UTF-16 arguments, wide file functions,
// and the names in UTF-8 through a pipe.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "cli/file_system.h"
#include "tests/support/shot_files.h"
#include "tests/support/windows_program.h"

namespace {

// Japanese, Greek, Cyrillic and a character beyond the BMP.
const wchar_t kWideName[] =
    L"\u30B7\u30E7\u30C3\u30C8_\u03A9\u03BC\u03AD\u03B3\u03B1_\u0416_\U0001F600";
// Eleven double-byte characters, 22 bytes, which the tests expect back in UTF-8 as 星符「ドリームスカイ」.
const char kDreamSky[] =
    "\x90\xAF\x95\x84\x81\x75\x83\x68\x83\x8A\x81\x5B\x83\x80\x83\x58\x83\x4A\x83\x43\x81\x76";

FinishedProgram RunInfo(const std::wstring &arguments) {
  return RunProgram(L"ifquill-info.exe " + arguments);
}

class InfoExe : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = TemporaryTestFolder(std::wstring(L"ifquill-info-") + kWideName);
    BestShotFields fields;
    fields.kind = 2;
    fields.width = 3;
    fields.height = 2;
    fields.score = 7;
    fields.slow = 0.5f;
    fields.spell_name = kDreamSky;
    ASSERT_TRUE(WriteWholeFile(Shot(), MakeBestShotFile(fields, CountingPixels(3, 2), 104)));
    // Kind, width and height carry over from the first shot; the score, slow rate and name differ,
    // so the two rows can be told apart.
    fields.score = 90;
    fields.slow = 2.5f;
    // The comma and the quotes make the CSV writer enclose the field and double each inner quote.
    fields.spell_name = "Star, \"Sign\"";
    ASSERT_TRUE(WriteWholeFile(folder_ + L"\\other.dat", MakeBestShotFile(fields, CountingPixels(3, 2), 104)));
    // At 200 bytes it is long enough for a header but does not begin with BSTS, so it is skipped
    // for its content and not for its length.
    ASSERT_TRUE(WriteWholeFile(folder_ + L"\\notes.dat", std::vector<std::uint8_t>(200, 'n')));
  }

  std::wstring Shot() const { return folder_ + L"\\" + kWideName + L".dat"; }

  std::wstring folder_;
};

TEST_F(InfoExe, ListsAFolderWhoseNamesNoCodePageHoldsAsCsv) {
  FinishedProgram run = RunInfo(L"-q --csv --sort score " + Quoted(folder_));
  EXPECT_EQ(run.status, 0u) << run.output;
  // The literal is split after \xBF because the f of "file" is a hexadecimal digit and would be
  // read into the escape.
  std::string expected = "\xEF\xBB\xBF" "file,kind,width,height,score,slow,spell_name\r\n" +
                         DisplayName(Path(folder_)) + "/other.dat" +
                         ",2,3,2,90,2.500000,\"Star, \"\"Sign\"\"\"\r\n" +
                         DisplayName(Path(folder_)) + "/" + DisplayName(Path(kWideName)) +
                         ".dat,2,3,2,7,0.500000,星符「ドリームスカイ」\r\n";
  // The whole output is compared, so under -q even a summary line or a note about notes.dat would
  // fail.
  EXPECT_EQ(run.output, expected);
}

TEST_F(InfoExe, ListsAFileAsATableAndAsJson) {
  FinishedProgram table = RunInfo(Quoted(Shot()));
  EXPECT_EQ(table.status, 0u) << table.output;
  EXPECT_NE(table.output.find(DisplayName(Path(Shot()))), std::string::npos) << table.output;
  EXPECT_NE(table.output.find("0.500000  星符「ドリームスカイ」\n"), std::string::npos) << table.output;
  EXPECT_NE(table.output.find("1 listed, 0 skipped (not a best shot), 0 failed"), std::string::npos);

  // The two names differ, so --best keeps both rows with one shot each. S sorts before 星 by code
  // point, which makes the Japanese row the last one before the bracket.
  FinishedProgram json = RunInfo(L"-q --json --best " + Quoted(folder_));
  EXPECT_EQ(json.status, 0u) << json.output;
  EXPECT_NE(json.output.find("\"score\": 7, \"slow\": 0.500000, \"spell_name\": \"星符「ドリームスカイ」\", \"shots\": 1}\n]\n"),
            std::string::npos) << json.output;
}

TEST_F(InfoExe, CountsWhatItSkipsAndExitsByWhatFailed) {
  // The missing file alone turns the status to 1: the folder with its skipped notes.dat gives 0 in
  // the tests above.
  FinishedProgram run = RunInfo(L"-v --csv " + Quoted(folder_) + L" " + Quoted(folder_ + L"\\missing.dat"));
  EXPECT_EQ(run.status, 1u) << run.output;
  EXPECT_NE(run.output.find("notes.dat: skipped, not a best shot: "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("missing.dat: cannot read: "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("2 listed, 1 skipped (not a best shot), 1 failed"), std::string::npos);
  // A bad option value has its own status, apart from the 1 of a file that failed.
  EXPECT_EQ(RunInfo(L"--sort size " + Quoted(folder_)).status, 2u);
  FinishedProgram help = RunInfo(L"--help");
  EXPECT_EQ(help.status, 0u);
  // Searching backwards from position 0 can match only at the very start, so nothing may come
  // before the usage line.
  EXPECT_EQ(help.output.rfind("Usage: ifquill-info", 0), 0u) << help.output;
}

}  // namespace
