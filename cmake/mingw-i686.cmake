# ifquill.spi for 32-bit hosts, and its tests.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(IFQUILL_MINGW i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
