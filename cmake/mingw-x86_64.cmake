# ifquill.sph for 64-bit hosts, and its tests.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(IFQUILL_MINGW x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
