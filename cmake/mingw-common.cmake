# Cross build of the Windows modules and their tests with MinGW-w64, for the
# triple the including toolchain file names.
set(CMAKE_SYSTEM_NAME Windows)
# The posix thread model for the tests and tools: GoogleTest needs std::mutex
# and the tests std::thread, which the win32 model lacks in this GCC.
set(CMAKE_C_COMPILER ${IFQUILL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${IFQUILL_MINGW}-g++-posix)
# The modules are linked against the win32 model's runtime instead: no
# winpthread and none of its thread-local data, which crashes a DLL that a
# host loads with LoadLibrary on Windows XP.
set(IFQUILL_MODULE_LINKER ${IFQUILL_MINGW}-g++-win32)
set(CMAKE_RC_COMPILER ${IFQUILL_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${IFQUILL_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Windows programs built here run under Wine, in a prefix of the build's own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh)
