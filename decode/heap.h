#pragma once

// Heap memory for the decoder's working buffers: the C library's heap
// (heap.cpp), or in the plug-in's native tests the Win32 stand-in's, which
// can be made to fail on request.
#include <cstddef>

void *AllocateHeap(std::size_t bytes) noexcept;
void FreeHeap(void *block) noexcept;
