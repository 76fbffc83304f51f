#!/usr/bin/env bash
# The Qt plug-in as a user's system runs it, from a staged install:
#   stage STAGE BUILD STAGED_PLUGIN SAMPLE_WRITER
#   viewer STAGE STAGED_PLUGIN_FOLDER QT_MAJOR PROGRAM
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

# Waits up to TRIES quarter seconds for the plug-in's reason in the log.
expect_reason_in_log() {  # viewer's name, log, reason, tries
  local name=$1 log=$2 reason=$3 tries=$4
  for _ in $(seq "$tries"); do
    if grep -q "^ifquill.bestshot: .*$reason" "$log"; then
      echo "ok: $name logs: $(grep -m 1 '^ifquill.bestshot: ' "$log")"
      return 0
    fi
    sleep 0.25
  done
  echo "$name said:" >&2
  cat "$log" >&2
  fail "$name's log has no 'ifquill.bestshot: ... $reason'"
}

# PROGRAM opens the bars, with this Qt's staged plug-in; Gwenview, which
# hands files over by their MIME type, logs why it cannot open one cut
# inside its header. Ends the viewer's process group and the X server.
viewer() {
  local plugins=$1 major=$2 name=$3
  # Gwenview's absence alone skips: tools/setup.sh installs every viewer
  # here, and a machine without KDE may lack them by choice; one of them
  # missing beside Gwenview is a fault.
  local program
  program=$(command -v "$name") || {
    command -v gwenview >/dev/null && fail "$name is not installed (tools/setup.sh installs it)"
    echo "SKIP: $name is not installed, so no Qt viewer was tried"
    exit $skip
  }
  # Each Qt's plug-in is tried in the viewers of that Qt.
  [[ $(ldd "$program") == *"libQt${major}Core"* ]] || {
    echo "SKIP: this $name is built on another Qt than Qt $major"
    exit $skip
  }
  local run=$stage/$name
  rm -rf "$run" && mkdir -p "$run/runtime" "$run/home" && chmod 700 "$run/runtime"
  # A throwaway home, the stage's MIME types first, the staged plug-in.
  export HOME=$run/home XDG_RUNTIME_DIR=$run/runtime XDG_DATA_HOME=$run/home/data
  export XDG_CONFIG_HOME=$run/home/config XDG_CACHE_HOME=$run/home/cache
  export XDG_DATA_DIRS=$stage/usr/share:/usr/share QT_PLUGIN_PATH=$plugins QT_QPA_PLATFORM=xcb
  start_screen "$run" 800x600x24
  start_viewer 40 "$run/$name.log" "$program" "$samples/bars.dat"
  expect_bars_on_screen "$name" "$run" "$run/$name.log" 80
  [ "$name" = gwenview ] || return 0
  end_viewer
  head -c 72 "$samples/bars.dat" >"$run/cut.dat"
  start_viewer 40 "$run/cut.log" "$program" "$run/cut.dat"
  expect_reason_in_log "$name" "$run/cut.log" "too short" 80
}

case $mode in
  stage) shift 2; stage "$@" ;;
  viewer) shift 2; viewer "$@" ;;
  *) fail "unknown mode $mode" ;;
esac
