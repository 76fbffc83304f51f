#!/usr/bin/env bash
# The desktop loader as a user's system runs it, from a staged install:
#   stage STAGE BUILD QUERY_LOADERS SYSTEM_MODULE_DIR SAMPLE_WRITER [COMPONENT...]
#   mime STAGE | thumbnail STAGE | tumbler STAGE | viewer STAGE PROGRAM [OPTION...]
#   association STAGE BUILD QUERY_LOADERS SYSTEM_MODULE_DIR SAMPLE_WRITER
# Nothing is mocked: the real loader cache, MIME database, thumbnailers,
# viewers and their associations, pointed at the stage through their
# environment variables.
set -uo pipefail
mode=$1
stage=$2
samples=$stage/samples
skip=77

# shellcheck source=../support/viewer_screen.sh
. "$(dirname "$0")/../support/viewer_screen.sh"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# HOME: a home of the test's own, for the tests that run at once.
use_stage() {  # [home]
  local home=${1:-$stage/home}
  export GDK_PIXBUF_MODULE_FILE=$stage/loaders.cache
  export XDG_DATA_DIRS=$stage/usr/share:/usr/share
  export HOME=$home XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache
  export XDG_CONFIG_HOME=$home/config
  mkdir -p "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME"
}

stage() {  # build, query loaders, system's loaders, sample writer, other components...
  local build=$1 query_loaders=$2 system_modules=$3 sample_writer=$4
  shift 4
  rm -rf "$stage"
  local log component
  for component in desktop "$@"; do
    log=$(DESTDIR=$stage cmake --install "$build" --component "$component" --prefix /usr 2>&1) ||
      fail "cmake --install --component $component: $log"
    echo "$log"
    [ "$component" != desktop ] || grep -q -- '--update-cache' <<<"$log" ||
      fail "a staged install does not say how to refresh"
  done
  local module
  module=$(find "$stage" -name 'libpixbufloader-best-shot.so')
  [ -n "$module" ] || fail "no loader module staged"
  # Ours beside the system's loaders, as the live cache would hold them.
  "$query_loaders" "$module" "$system_modules"/*.so >"$stage/loaders.cache" ||
    fail "gdk-pixbuf-query-loaders refused the module"
  grep -q '"best-shot"' "$stage/loaders.cache" || fail "the loader cache does not list best-shot"
  update-mime-database "$stage/usr/share/mime" || fail "update-mime-database"
  mkdir -p "$samples" && "$sample_writer" "$samples" || fail "samples"
}

content_type() {
  gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'
}

mime() {
  local today=()
  for name in binary.dat notes.dat; do
    today+=("$(XDG_DATA_DIRS=/usr/share XDG_DATA_HOME=/nonexistent content_type "$samples/$name")")
  done
  use_stage
  local failed=0
  check() {  # file, expected type
    local got
    got=$(content_type "$samples/$1")
    if [ "$got" = "$2" ]; then echo "ok: $1 is $got"; else echo "FAIL: $1 is '$got', not $2"; failed=1; fi
  }
  check bars.dat image/x-best-shot
  check bars.screenshot image/x-best-shot
  check binary.dat "${today[0]}"
  check notes.dat "${today[1]}"
  [ "${today[0]}" != image/x-best-shot ] || fail "a non-shot was already a best shot"
  return $failed
}

# "#RRGGBB" of one pixel of a picture file.
pixel() {
  convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -1
}

# A 128 × 85 PNG of the bars: the middle of the red, green and blue bars.
expect_bars_thumbnail() {  # file
  local out=$1
  [ "$(identify -format '%m %wx%h' "$out")" = "PNG 128x85" ] ||
    fail "thumbnail is $(identify -format '%m %wx%h' "$out"), not a 128 × 85 PNG"
  local expected=('32 42 #FF0000' '80 42 #00FF00' '104 42 #0000FF')
  for row in "${expected[@]}"; do
    read -r x y colour <<<"$row"
    [ "$(pixel "$out" "$x" "$y")" = "$colour" ] ||
      fail "thumbnail pixel $x,$y is $(pixel "$out" "$x" "$y"), not $colour"
  done
  echo "ok: 128 × 85 PNG thumbnail with the bars' colours"
}

thumbnail() {
  use_stage
  local entry=$stage/usr/share/thumbnailers/ifquill-best-shot.thumbnailer
  grep -qx 'MimeType=image/x-best-shot;' "$entry" || fail "the thumbnailer entry names another type"
  local try_exec exec_line
  try_exec=$(sed -n 's/^TryExec=//p' "$entry")
  [ -x "$try_exec" ] || fail "TryExec $try_exec is not a program"
  # The command line a file manager makes from the entry.
  local out=$stage/home/scenery.png
  rm -f "$out"
  exec_line=$(sed -n 's/^Exec=//p' "$entry")
  exec_line=${exec_line//%s/128}
  exec_line=${exec_line//%u/file://$samples/scenery.dat}
  exec_line=${exec_line//%o/$out}
  echo "running: $exec_line"
  # shellcheck disable=SC2086  # the entry's words, as a file manager splits them
  $exec_line || fail "the thumbnailer failed"
  [ "$(identify -format '%m %wx%h' "$out")" = "PNG 128x85" ] ||
    fail "thumbnail is $(identify -format '%m %wx%h' "$out"), not a 128 × 85 PNG"
  # Decoded at the thumbnail's size, not scaled from the whole picture.
  local differing
  differing=$(compare -metric AE "$out" -size 128x85 -depth 8 "rgb:$samples/scenery-128x85.rgb" \
    null: 2>&1) || fail "the thumbnail differs from the shot at 128 × 85 in $differing pixels"
  echo "ok: 128 × 85 PNG thumbnail, decoded at its size"
}

# XFCE's thumbnail service, asked over its own session bus as a file manager
# asks it; it writes where the freedesktop.org cache says, by the file's URI.
tumbler() {
  [ -f /usr/share/dbus-1/services/org.xfce.Tumbler.Thumbnailer1.service ] || {
    echo "SKIP: tumbler is not installed, so XFCE's thumbnailer was not tried"
    exit $skip
  }
  local run=$stage/tumbler
  rm -rf "$run" && mkdir -p "$run/runtime" && chmod 700 "$run/runtime"
  use_stage "$run/home"
  export XDG_RUNTIME_DIR=$run/runtime
  local uri=file://$samples/bars.dat
  local out
  out=$XDG_CACHE_HOME/thumbnails/normal/$(printf %s "$uri" | md5sum | cut -d' ' -f1).png
  # shellcheck disable=SC2016  # expanded by the shell inside the session
  timeout 30 dbus-run-session -- bash -c '
    gdbus call --session --dest org.freedesktop.thumbnails.Thumbnailer1 \
      --object-path /org/freedesktop/thumbnails/Thumbnailer1 \
      --method org.freedesktop.thumbnails.Thumbnailer1.Queue \
      "[\"$1\"]" "[\"image/x-best-shot\"]" normal default 0 >/dev/null || exit 1
    for _ in $(seq 80); do
      [ "$(identify -format %m "$2" 2>/dev/null)" = PNG ] && exit 0
      sleep 0.25
    done
    exit 1' _ "$uri" "$out" >"$run/tumbler.log" 2>&1 ||
    fail "tumbler made no thumbnail at $out: $(cat "$run/tumbler.log")"
  expect_bars_thumbnail "$out"
}

# PROGRAM, with its OPTIONs, opens the bars. Eye of GNOME's absence alone
# skips: tools/setup.sh installs every viewer here, and a machine without a
# desktop may lack them by choice; one of them missing beside eog is a fault.
viewer() {  # program, options...
  local program=$1
  shift
  if ! command -v "$program" >/dev/null; then
    command -v eog >/dev/null && fail "$program is not installed (tools/setup.sh installs it)"
    echo "SKIP: $program is not installed, so no viewer was tried"
    exit $skip
  fi
  local run=$stage/viewer-$program
  rm -rf "$run" && mkdir -p "$run/runtime" && chmod 700 "$run/runtime"
  use_stage "$run/home"
  start_screen "$run" 640x480x24
  # No desktop session here: settings in memory, no accessibility bus.
  export XDG_RUNTIME_DIR=$run/runtime GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 GDK_BACKEND=x11
  start_viewer 30 "$run/$program.log" "$program" "$@" "$samples/bars.dat"
  expect_bars_on_screen "$program" "$run" "$run/$program.log" 40
}

# With every component installed, a file manager offers installed viewers
# for a shot, one of them by default, and that one shows it.
association() {
  use_stage
  local applications=$stage/usr/share/applications
  update-desktop-database "$applications" || fail "update-desktop-database"
  # The viewers whose entries we installed and whose programs are here.
  local entry program expected=()
  for entry in "$applications"/ifquill-best-shot-*.desktop; do
    program=$(sed -n 's/^TryExec=//p' "$entry")
    if command -v "$program" >/dev/null; then expected+=("$(basename "$entry")"); fi
  done
  [ ${#expected[@]} -gt 0 ] || { echo "SKIP: none of the viewers is installed"; exit $skip; }
  local report registered default
  report=$(gio mime image/x-best-shot)
  echo "$report"
  registered=$(sed -n '/^Registered applications:/,/^[^[:space:]]/s/^[[:space:]]\+//p' <<<"$report" | sort)
  [ "$registered" = "$(printf '%s\n' "${expected[@]}" | sort)" ] ||
    fail "gio offers '$registered', not the installed viewers ${expected[*]}"
  default=$(sed -n 's/^Default application for .*: //p' <<<"$report")
  [[ " ${expected[*]} " == *" $default "* ]] || fail "gio's default is '$default', no installed viewer"
  [ "$(xdg-mime query default image/x-best-shot)" = "$default" ] ||
    fail "xdg-mime names '$(xdg-mime query default image/x-best-shot)', not $default"
  echo "ok: gio and xdg-mime name $default"
  # KDE offers the same viewers, its own first where it is installed.
  if [ -n "${IFQUILL_KDE_VIEWERS:-}" ]; then
    kbuildsycoca5 --noincremental >"$stage/kbuildsycoca.log" 2>&1 || fail "kbuildsycoca5: $(cat "$stage/kbuildsycoca.log")"
    report=$("$IFQUILL_KDE_VIEWERS" image/x-best-shot) || fail "kde-viewers"
    [ "$(sed 1d <<<"$report" | sort)" = "$(printf '%s\n' "${expected[@]}" | sort)" ] ||
      fail "KDE offers '$(sed 1d <<<"$report" | tr '\n' ' ')', not the installed viewers ${expected[*]}"
    if command -v gwenview >/dev/null; then
      [ "$(head -1 <<<"$report")" = "preferred: ifquill-best-shot-gwenview.desktop" ] ||
        fail "KDE's $(head -1 <<<"$report"), not Gwenview"
    fi
    echo "ok: KDE offers them, $(head -1 <<<"$report")"
  fi

  # The default's command line, as a file manager makes it, with every
  # component's loader taken from the stage.
  local loaders words
  loaders=$(dirname "$(find "$stage" -name bestshot.so)")
  export IMLIB2_LOADER_PATH=$loaders:${loaders#"$stage"} QT_PLUGIN_PATH
  QT_PLUGIN_PATH=$(find "$stage" -path '*/imageformats/libifquill_qt.so' -printf '%h/..:' | sed 's/:$//')
  read -ra words <<<"$(sed -n 's/^Exec=//p' "$applications/$default")"
  [[ ${words[-1]} == %[UuFf] ]] || fail "$default's command line does not end with the file"
  echo "running: ${words[*]}"
  viewer "${words[@]:0:${#words[@]}-1}"
}

case $mode in
  stage) shift 2; stage "$@" ;;
  mime | thumbnail | tumbler) $mode ;;
  viewer) shift 2; viewer "$@" ;;
  association) shift 2; stage "$@" qt imlib2 && association ;;
  *) fail "unknown mode $mode" ;;
esac
