// Runs the tests against the real module of this build's pointer size
// (ifquill.spi or ifquill.sph), loaded and looked up by name as a viewer does.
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
  plugin_module = LoadLibraryA(kPluginModule);
  if (plugin_module == nullptr) {
    std::fprintf(stderr, "cannot load %s (error %lu)\n", kPluginModule, GetLastError());
    return 1;
  }
  plugin_api = LookUpPluginApi(plugin_module);
  // The 64-bit module has the wide forms as well; the 32-bit one must not.
  if (!plugin_api.IsComplete() || plugin_api.HasWideForms() != kWideInterface) {
    std::fprintf(stderr, "%s lacks an export or has one too many\n", kPluginModule);
    return 1;
  }
  return RUN_ALL_TESTS();
}
