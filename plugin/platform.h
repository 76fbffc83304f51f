#pragma once

// The one seam between the plug-in and its platform. On Windows the exports
// call kernel32 directly; the native build supplies the same names from a
// small stand-in that tests can make fail on request.
#include <cstddef>

#ifdef _WIN32
#include <windows.h>
#else
#include "plugin/win32_stand_in.h"
#endif
