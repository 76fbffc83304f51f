#!/usr/bin/env bash
# The layering that keeps the library a library: the core's files include
# nothing of the plug-in's exports, the front-ends include nothing of the
# core but ifquill.h, and no program includes another program's files.
#   boundaries_test.sh SOURCE-FOLDER
set -euo pipefail
cd "$1"
status=0
offends() {  # pattern, files...
  local pattern=$1
  shift
  grep -Hn -E "^#include \"($pattern)" "$@" 2>/dev/null || true
}
core=$(cat library/decoder_sources.txt library/library_sources.txt)
core+=" decode/heap.cpp format/code_page_932_iconv.cpp format/code_page_932_windows.cpp"
core+=" format/code_page_932_browser.cpp"
for file in $core; do
  headers=$(sed -n 's/^#include "\(.*\)"$/\1/p' "$file")
  for header in $headers; do core+=" $header"; done
done
found=$(offends 'plugin/' $core include/ifquill.h)
[ -z "$found" ] || { echo "the core includes the plug-in's exports:"; echo "$found"; status=1; }

front_ends=$(git ls-files 'cli/*.cpp' 'cli/*.h' 'texts/*.cpp' 'texts/*.h' 'convert/*.cpp' 'convert/*.h' 'info/*.cpp' 'info/*.h' 'desktop/*.cpp' 'desktop/*.h' 'codec/*.cpp' \
  'codec/*.h' 'web/*.cpp' 'web/bench/*.cpp' 'qt/*.cpp' 'qt/*.h' 'glycin/*.c' 'glycin/*.h' 'python/extension/*' | grep -v /tests/)
found=$(offends 'plugin/|format/|decode/|library/' $front_ends)
[ -z "$found" ] || { echo "a front-end reaches past ifquill.h:"; echo "$found"; status=1; }
# What two programs share lives beside the library (cli/, texts/), never in
# one of them.
programs="convert info desktop codec web qt python imlib2 glycin"
for program in $programs; do
  others=$(echo $programs | tr ' ' '\n' | grep -vx "$program" | paste -sd'|')
  found=$(offends "($others)/" $(git ls-files "$program/*" | grep -E '\.(c|cpp|h)$' | grep -v /tests/))
  [ -z "$found" ] || { echo "$program reaches into another program's folder:"; echo "$found"; status=1; }
done
[ "$status" = 0 ] && echo "boundaries: the core stands alone, and the front-ends use ifquill.h and no other program"
exit "$status"
