// Every way a platform call can fail under the exports, made to happen on
// request by the kernel32 stand-in. The resource check of the test runner
// fails any case that leaves a block or a file behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/readable_text.h"
#include "plugin/win32_stand_in.h"
#include "tests/support/pictures.h"
#include "tests/support/plugin_under_test.h"
#include "tests/support/test_files.h"

namespace {

using stand_in::Call;
using stand_in::Failure;

enum class Source { kMemory, kFile };

// nth counts from 1 and picks which use of the platform call fails; expected is the export's
// result code. The suite for GetPictureInfo shares this type but does not look at clears_handles.
struct FailureCase {
  const char *name;
  Source source;
  Call call;
  int nth;
  Failure failure;
  int expected;
  bool clears_handles = false;  // the bitmap's blocks were stored, then freed
};

// Shared by the whole file and never changed. Its kind is 2 and its size 6 x 5, which the checks
// below rely on.
const std::vector<std::uint8_t> kPicture = BestShotFile(2, 6, 5, CountingPixels(6, 5));

class GetPictureFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(GetPictureFailures, ReportAndReleaseEverything) {
  const FailureCase &c = GetParam();
  // Written before the failure is set up, so that the test's own file calls cannot use it up.
  TempFile file(kPicture);
  // Two made-up values tell an untouched handle from one that was cleared, which a start from null
  // could not.
  HLOCAL info = reinterpret_cast<HLOCAL>(0x1111);
  HLOCAL bits = reinterpret_cast<HLOCAL>(0x2222);
  stand_in::InjectFailure(c.call, c.nth, c.failure);
  int result = c.source == Source::kFile
                   ? Plugin().GetPicture(file.Path(), 0, 0, &info, &bits, nullptr, 0)
                   : Plugin().GetPicture(reinterpret_cast<const char *>(kPicture.data()),
                                         static_cast<LONG>(kPicture.size()), 1, &info, &bits,
                                         nullptr, 0);
  EXPECT_EQ(result, c.expected);
  // Guards the table itself: if the export made fewer calls of this sort than nth, the case would
  // never have tried the failure it names.
  EXPECT_GE(stand_in::CallCount(c.call), c.nth) << "the failure was not reached";
  // Once the blocks have been stored and freed, the handles must read null, or a host that frees
  // whatever it was handed would free them twice. A failure before that point must leave the
  // host's values alone.
  if (c.clears_handles) {
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(bits, nullptr);
  } else {
    EXPECT_EQ(info, reinterpret_cast<HLOCAL>(0x1111));
    EXPECT_EQ(bits, reinterpret_cast<HLOCAL>(0x2222));
  }
}

// A file source allocates its scratch block first, so its bitmap blocks are
// the second and third local allocations.
INSTANTIATE_TEST_SUITE_P(
    Calls, GetPictureFailures,
    testing::Values(
        FailureCase{"Open", Source::kFile, Call::kCreateFile, 1, Failure::kFail, 6},
        FailureCase{"Move", Source::kFile, Call::kSetFilePointer, 1, Failure::kFail, 6},
        // The 64-bit size is asked for and can fail; the 32-bit one has no failure value.
        FailureCase{"Size", Source::kFile, Call::kGetFileSize, 1, Failure::kFail, 6},
        FailureCase{"Read", Source::kFile, Call::kReadFile, 1, Failure::kFail, 6},
        FailureCase{"ShortRead", Source::kFile, Call::kReadFile, 1, Failure::kShortRead, 6},
        FailureCase{"ScratchBlock", Source::kFile, Call::kLocalAlloc, 1, Failure::kFail, 4},
        FailureCase{"FileHeaderBlock", Source::kFile, Call::kLocalAlloc, 2, Failure::kFail, 4,
                    true},
        FailureCase{"FilePixelBlock", Source::kFile, Call::kLocalAlloc, 3, Failure::kFail, 4, true},
        FailureCase{"HeaderBlock", Source::kMemory, Call::kLocalAlloc, 1, Failure::kFail, 4, true},
        FailureCase{"PixelBlock", Source::kMemory, Call::kLocalAlloc, 2, Failure::kFail, 4, true},
        FailureCase{"LockHeader", Source::kMemory, Call::kLocalLock, 1, Failure::kFail, 5, true},
        FailureCase{"LockPixels", Source::kMemory, Call::kLocalLock, 2, Failure::kFail, 5, true},
        FailureCase{"FileLockPixels", Source::kFile, Call::kLocalLock, 2, Failure::kFail, 5, true},
        FailureCase{"DecoderWindow", Source::kMemory, Call::kAllocateHeap, 1, Failure::kFail, 4,
                    true},
        FailureCase{"DecoderWindowCountCell", Source::kMemory, Call::kAllocateHeap, 2,
                    Failure::kFail, 4, true},
        FailureCase{"FileDecoderWindow", Source::kFile, Call::kAllocateHeap, 1, Failure::kFail, 4,
                    true}),
    [](const testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

class GetPictureInfoFailures : public testing::TestWithParam<FailureCase> {};

// Works like the GetPicture test above, but the one block handed over here is the text, and its
// handle sits inside the structure.
TEST_P(GetPictureInfoFailures, ReportAndReleaseEverything) {
  const FailureCase &c = GetParam();
  TempFile file(kPicture);
  PictureInfo info{};
  // Marks the handle so that a failure before the text stage can be seen to leave it unchanged.
  info.hInfo = reinterpret_cast<HLOCAL>(0x3333);
  stand_in::InjectFailure(c.call, c.nth, c.failure);
  int result = c.source == Source::kFile
                   ? Plugin().GetPictureInfo(file.Path(), 0, 0, &info)
                   : Plugin().GetPictureInfo(reinterpret_cast<const char *>(kPicture.data()),
                                             static_cast<LONG>(kPicture.size()), 1, &info);
  EXPECT_EQ(result, c.expected);
  EXPECT_GE(stand_in::CallCount(c.call), c.nth);
  HLOCAL text = info.hInfo;
  // 5 is the result when the text block cannot be allocated. It is the one failure here that comes
  // after the header was read, so it alone changes the structure.
  if (c.expected == 5) {
    // The dimensions are already filled when the text cannot be had.
    EXPECT_EQ(text, nullptr);
    // The braces make a copy, so EXPECT_EQ binds its reference to a temporary and not to the
    // structure's field.
    EXPECT_EQ(std::int32_t{info.width}, 6);
    EXPECT_EQ(std::int32_t{info.height}, 5);
    EXPECT_EQ(int{info.colorDepth}, 24);
  } else {
    EXPECT_EQ(text, reinterpret_cast<HLOCAL>(0x3333));
  }
}

// A short read gives 2 here, the result for data that is not a picture, where GetPicture gives 6.
// The text is the first local allocation for both sources, since reading the header from a file
// takes no scratch block.
INSTANTIATE_TEST_SUITE_P(
    Calls, GetPictureInfoFailures,
    testing::Values(
        FailureCase{"Open", Source::kFile, Call::kCreateFile, 1, Failure::kFail, 6},
        FailureCase{"Move", Source::kFile, Call::kSetFilePointer, 1, Failure::kFail, 6},
        FailureCase{"Read", Source::kFile, Call::kReadFile, 1, Failure::kFail, 6},
        FailureCase{"ShortRead", Source::kFile, Call::kReadFile, 1, Failure::kShortRead, 2},
        FailureCase{"TextBlock", Source::kMemory, Call::kLocalAlloc, 1, Failure::kFail, 5},
        FailureCase{"FileTextBlock", Source::kFile, Call::kLocalAlloc, 1, Failure::kFail, 5}),
    [](const testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

TEST(IsSupportedFailures, UnreadableHandleIsNotOurs) {
  TempFile file(kPicture);
  HANDLE handle = CreateFileA(file.Path(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  for (Failure failure : {Failure::kFail, Failure::kShortRead}) {
    // The handle is the host's and is never repositioned by the export, so the test rewinds it
    // before each call; otherwise a refusal could come from the wrong position.
    SetFilePointer(handle, 0, nullptr, FILE_BEGIN);
    stand_in::InjectFailure(Call::kReadFile, 1, failure);
    EXPECT_EQ(Plugin().IsSupported(nullptr, reinterpret_cast<DWORD_PTR>(handle)), 0);
  }
  SetFilePointer(handle, 0, nullptr, FILE_BEGIN);
  // With no failure set up, the same handle is recognised as kind 2. The refusals above therefore
  // came from the failed reads and not from the file.
  EXPECT_EQ(Plugin().IsSupported(nullptr, reinterpret_cast<DWORD_PTR>(handle)), 2);
  CloseHandle(handle);
}

}  // namespace
