# find_package(ifquill): the targets ifquill::ifquill (the shared library) and
# ifquill::ifquill_static.
include(${CMAKE_CURRENT_LIST_DIR}/ifquill-targets.cmake)
