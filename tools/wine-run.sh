#!/usr/bin/env bash
# Runs a Windows program under Wine in a private prefix, made on first use.
# The prefix lives in the build tree, so a run never depends on the machine's.
set -euo pipefail
: "${IFQUILL_WINEPREFIX:=${PWD}/wine-prefix}"
export WINEPREFIX=$IFQUILL_WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer
export WINEARCH=win32
unset DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    [ -f "$WINEPREFIX/system.reg" ] || { wineboot --init >/dev/null 2>&1; wineserver --wait; }
  ) 9>"$WINEPREFIX.lock"
fi
exec wine "$@"
