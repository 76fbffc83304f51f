#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix made anew for the run:
#   fresh_prefix.sh PREFIX WINE_RUN PROGRAM [ARGUMENTS...]
set -euo pipefail
prefix=$1
wine_run=$2
shift 2
rm -rf "$prefix" "$prefix.lock"
IFQUILL_WINEPREFIX=$prefix exec "$wine_run" "$@"
