#!/usr/bin/env bash
# The Qt plug-in as a user's system runs it, from a staged install:
#   stage STAGE BUILD STAGED_PLUGIN SAMPLE_WRITER
#   gwenview STAGE STAGED_PLUGIN_FOLDER QT_MAJOR
# Nothing is mocked: the real MIME database and viewer, pointed at the stage
# through their environment variables.
set -uo pipefail
mode=$1
stage=$2
samples=$stage/samples
skip=77

# shellcheck source=../../tests/support/viewer_screen.sh
. "$(dirname "$0")/../../tests/support/viewer_screen.sh"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

stage() {
  local build=$1 plugin=$2 sample_writer=$3
  rm -rf "$stage"
  local log
  # The MIME type comes with the desktop component: Qt programs need it too.
  for component in desktop qt; do
    log=$(DESTDIR=$stage cmake --install "$build" --component $component --prefix /usr 2>&1) ||
      fail "cmake --install --component $component: $log"
    echo "$log"
  done
  [ -f "$plugin" ] || fail "no plug-in staged at $plugin"
  update-mime-database "$stage/usr/share/mime" || fail "update-mime-database"
  mkdir -p "$samples" || fail "no folder for the samples"
  "$sample_writer" "$samples" || fail "samples"
}

# Ends the viewer's process group and the X server, both ours.
viewer() {
  local plugins=$1 major=$2
  # Gwenview is the one program whose absence skips: tools/setup.sh installs
  # it, and a machine without KDE may lack it by choice.
  local program
  program=$(command -v gwenview) || {
    echo "SKIP: gwenview is not installed, so no KDE viewer was tried"
    exit $skip
  }
  # Each Qt's plug-in is tried in the Gwenview of that Qt.
  [[ $(ldd "$program") == *"libQt${major}Core"* ]] || {
    echo "SKIP: this gwenview is built on another Qt than Qt $major"
    exit $skip
  }
  local run=$stage/gwenview
  rm -rf "$run" && mkdir -p "$run/runtime" "$run/home" && chmod 700 "$run/runtime"
  # A throwaway home, the stage's MIME types first, the staged plug-in.
  export HOME=$run/home XDG_RUNTIME_DIR=$run/runtime XDG_DATA_HOME=$run/home/data
  export XDG_CONFIG_HOME=$run/home/config XDG_CACHE_HOME=$run/home/cache
  export XDG_DATA_DIRS=$stage/usr/share:/usr/share QT_PLUGIN_PATH=$plugins QT_QPA_PLATFORM=xcb
  start_screen "$run" 800x600x24
  start_viewer 40 "$run/gwenview.log" "$program" "$samples/bars.dat"
  expect_bars_on_screen gwenview "$run" "$run/gwenview.log" 80
}

case $mode in
  stage) shift 2; stage "$@" ;;
  gwenview) shift 2; viewer "$@" ;;
  *) fail "unknown mode $mode" ;;
esac
