#pragma once

// The one seam between the plug-in and its platform. On Windows the exports
// call kernel32 directly; the native build supplies the same names from a
// small stand-in that tests can make fail on request.
#include <cstddef>

#ifdef _WIN32
#include <windows.h>

#include <cstdlib>

// Heap memory for the decoder's working buffers.
inline void *AllocateHeap(std::size_t bytes) noexcept { return std::malloc(bytes); }
inline void FreeHeap(void *block) noexcept { std::free(block); }
#else
#include "plugin/win32_stand_in.h"
#endif
