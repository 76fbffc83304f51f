#include "tests/support/process_resources.h"

#include "plugin/platform.h"

#ifdef _WIN32
#include <psapi.h>

const std::uint64_t kMemoryNoise = 2u << 20;

namespace {

// Wine answers GetProcessHandleCount with 0. A new handle takes the lowest
// free slot in the table, so its value climbs whenever handles are kept.
std::uint64_t HandleCount() {
  DWORD count = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &count) && count != 0) return count;
  HANDLE probe = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::uint64_t slot = reinterpret_cast<std::uintptr_t>(probe) / 4;
  CloseHandle(probe);
  return slot;
}

}  // namespace

ProcessResources MeasureProcessResources() {
  // The commit charge: Wine leaves PrivateUsage at 0.
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return {counters.PagefileUsage, HandleCount()};
}
#else
const std::uint64_t kMemoryNoise = 0;

ProcessResources MeasureProcessResources() {
  return {static_cast<std::uint64_t>(stand_in::LiveLocalBlockCount() +
                                     stand_in::LiveHeapBlockCount()),
          static_cast<std::uint64_t>(stand_in::OpenFileCount())};
}
#endif
