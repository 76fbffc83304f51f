// Runs the tests against the real ifquill.spi, loaded and looked up by name
// as a viewer does.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/plugin_under_test.h"

namespace {
HMODULE plugin_module = nullptr;
PluginApi plugin_api;
}  // namespace

const PluginApi &Plugin() { return plugin_api; }

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  plugin_module = LoadLibraryA("ifquill.spi");
  if (plugin_module == nullptr) {
    std::fprintf(stderr, "cannot load ifquill.spi (error %lu)\n", GetLastError());
    return 1;
  }
  plugin_api = LookUpPluginApi(plugin_module);
  if (!plugin_api.IsComplete()) {
    std::fprintf(stderr, "ifquill.spi lacks one of the five exports\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
