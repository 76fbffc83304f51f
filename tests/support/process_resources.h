#pragma once

#include <cstdint>

// What the plug-in could leak into its host's process. On Windows: committed
// memory in bytes and kernel handles. Natively: the stand-in's live blocks
// (local and heap) and open files, which must come back exactly.
struct ProcessResources {
  std::uint64_t memory;
  std::uint64_t handles;
};

ProcessResources MeasureProcessResources();

// How much `memory` may drift with no leak: the C runtime's heap keeps some
// freed memory on Windows; natively the counts are exact.
extern const std::uint64_t kMemoryNoise;
