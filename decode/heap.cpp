/*
 * Forwards to malloc and free, so a failed allocation returns null.
 */
#include "decode/heap.h"

#include <cstdlib>

void *AllocateHeap(std::size_t bytes) noexcept { return std::malloc(bytes); }
void FreeHeap(void *block) noexcept { std::free(block); }
