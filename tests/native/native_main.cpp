// Runs the tests against the linked exports over the kernel32 stand-in, and
// fails any test that leaves a local block, a heap block or a file behind.
#include <gtest/gtest.h>

#include "plugin/win32_stand_in.h"
#include "tests/support/plugin_under_test.h"

const PluginApi &Plugin() {
  static const PluginApi api = LinkedPluginApi();
  return api;
}

namespace {

class ResourceCheck : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo &) override {
    stand_in::ResetInjection();
    local_blocks_ = stand_in::LiveLocalBlockCount();
    heap_blocks_ = stand_in::LiveHeapBlockCount();
  }
  void OnTestEnd(const testing::TestInfo &) override {
    stand_in::ResetInjection();
    EXPECT_EQ(stand_in::OpenFileCount(), 0) << "a file was left open";
    EXPECT_EQ(stand_in::LiveLocalBlockCount(), local_blocks_) << "local blocks leaked";
    EXPECT_EQ(stand_in::LiveHeapBlockCount(), heap_blocks_) << "heap blocks leaked";
  }
  int local_blocks_ = 0;
  int heap_blocks_ = 0;
};

}  // namespace

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new ResourceCheck);
  return RUN_ALL_TESTS();
}
