#!/usr/bin/env bash
# Runs a Windows program under Wine in a private prefix, made on first use.
# The prefix lives in the build tree, so a run never depends on the machine's.
# A prefix is made for the program's own width: win64 for an x86-64 program.
set -euo pipefail
: "${IFQUILL_WINEPREFIX:=${PWD}/wine-prefix}"
export WINEPREFIX=$IFQUILL_WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer
unset DISPLAY

# The machine field of the program's PE header; 8664 is x86-64.
pe_machine() {
  local header
  header=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ') || return 0
  [ -n "$header" ] && od -An -tx2 -j$((header + 4)) -N2 "$1" 2>/dev/null | tr -d ' '
}
# IFQUILL_WINEARCH=win64 runs a 32-bit program in a 64-bit prefix, as 64-bit
# Windows runs it.
if [ -n "${IFQUILL_WINEARCH:-}" ]; then
  export WINEARCH=$IFQUILL_WINEARCH
elif [ "$(pe_machine "$1")" = 8664 ]; then export WINEARCH=win64; else export WINEARCH=win32; fi

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    [ -f "$WINEPREFIX/system.reg" ] || { wineboot --init >/dev/null 2>&1; wineserver --wait; }
  ) 9>"$WINEPREFIX.lock"
fi
exec wine "$@"
