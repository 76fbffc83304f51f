#!/usr/bin/env bash
# The Qt plug-in as a user's system runs it, from a staged install:
#   stage STAGE BUILD STAGED_PLUGIN
set -uo pipefail
mode=$1
stage=$2
skip=77

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

stage() {
  local build=$1 plugin=$2
  rm -rf "$stage"
  local log
  # The MIME type comes with the desktop component: Qt programs need it too.
  for component in qt desktop; do
    log=$(DESTDIR=$stage cmake --install "$build" --component $component --prefix /usr 2>&1) ||
      fail "cmake --install --component $component: $log"
    echo "$log"
  done
  [ -f "$plugin" ] || fail "no plug-in staged at $plugin"
  update-mime-database "$stage/usr/share/mime" || fail "update-mime-database"
}

case $mode in
  stage) shift 2; stage "$@" ;;
  *) fail "unknown mode $mode" ;;
esac
