#!/usr/bin/env bash
# The glycin loader as installed (by `cmake --install --component glycin` or
# by its package), where glycin finds it, with the MIME type installed too:
#   installed_glycin_test.sh RUN [SAMPLES]
# RUN an empty folder for the logs and screens; SAMPLES the viewers' samples
# (tests/support/write_viewer_samples.cpp), made here with g++ from this
# source tree when not given. glycin's own client library, through GObject
# introspection, must give exactly the reference's pixels and refuse what is
# no shot; gio must offer Loupe for shots, and Loupe under Xvfb must show a
# shot exactly and turn a non-shot away without crashing. Needs python3-gi,
# gir1.2-gly-1, loupe, xvfb, x11-apps, imagemagick, dbus-daemon and
# libglib2.0-bin (and g++ without SAMPLES). Nothing is mocked: glycin runs
# the loader in its sandbox.
set -uo pipefail
run=$1
here=$(dirname "$0")
# shellcheck source=../../tests/support/viewer_screen.sh
. "$here/../../tests/support/viewer_screen.sh"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
mkdir -p "$run"
samples=${2:-$run/samples}
if [ $# -lt 2 ]; then
  top=$here/../..
  g++ -std=c++17 -O2 -I"$top" "$top/tests/support/write_viewer_samples.cpp" \
    "$top/tests/support/reference_lzss.cpp" "$top/tests/support/shot_files.cpp" \
    "$top/tools/best_shot_writer.cpp" "$top/tools/lzss_encoder.cpp" -o "$run/write-samples" &&
    mkdir -p "$samples" && "$run/write-samples" "$samples" || fail "no samples"
fi
shots=(short-header long-header-odd-width cut)

# The key file glycin reads, naming a program that is there.
key_file=$(grep -l '^\[loader:image/x-best-shot\]' /usr/share/glycin-loaders/1+/conf.d/*.conf \
  /usr/local/share/glycin-loaders/1+/conf.d/*.conf 2>/dev/null | head -1)
[ -n "$key_file" ] || fail "no glycin key file for image/x-best-shot"
loader=$(sed -n 's/^Exec=//p' "$key_file")
[ -x "$loader" ] || fail "$key_file names $loader, which is not installed"
echo "ok: $key_file names $loader"

# glycin's client library, as every program on glycin loads pictures.
cp "$samples/no-shot-noise.dat" "$run/no-shot-noise.bestshot"
python3 - "$samples" "$run" "${shots[@]}" <<'EOF' || fail "glycin's client library"
import sys
import gi
gi.require_version("Gly", "1")
from gi.repository import Gio, GLib, Gly

samples, run, shots = sys.argv[1], sys.argv[2], sys.argv[3:]

def ppm(path):
    data = open(path, "rb").read()
    magic, width, height, depth, pixels = data.split(maxsplit=4)
    assert magic == b"P6" and depth == b"255"
    return int(width), int(height), pixels

failed = False
for name in shots:
    width, height, expected = ppm(f"{samples}/{name}.ppm")
    image = Gly.Loader.new(Gio.File.new_for_path(f"{samples}/{name}.dat")).load()
    frame = image.next_frame()
    stride = frame.get_stride()
    data = frame.get_buf_bytes().get_data()
    rows = b"".join(data[r * stride:r * stride + width * 3] for r in range(height))
    got = (image.get_mime_type(), frame.get_width(), frame.get_height(),
           frame.get_memory_format())
    want = ("image/x-best-shot", width, height, Gly.MemoryFormat.R8G8B8)
    if got != want or rows != expected:
        differing = sum(a != b for a, b in zip(rows, expected))
        print(f"FAIL: {name}: {got}, {differing} bytes differ; expected {want}")
        failed = True
    else:
        print(f"ok: glycin gives {name} exactly: {width} x {height}, stride {stride}")

# Who refuses what: glycin itself a file whose content is no picture, even
# under a best shot's suffix; the loader what glycin takes for a best shot.
refusals = [
    (f"{samples}/no-shot-noise.dat", "Unknown image format"),
    (f"{run}/no-shot-noise.bestshot", "Unknown image format"),
    (f"{samples}/no-shot-cut-header.dat", "LoadingError: Best-shot picture not loaded"),
    (f"{samples}/no-shot-zero-width.dat", "LoadingError: Best-shot picture not loaded"),
]
for path, reason in refusals:
    try:
        image = Gly.Loader.new(Gio.File.new_for_path(path)).load()
        image.next_frame()
        print(f"FAIL: glycin loads {path}")
        failed = True
    except GLib.Error as error:
        message = error.message.splitlines()[0]
        if reason not in message:
            print(f"FAIL: {path} refused without '{reason}': {message}")
            failed = True
        else:
            print(f"ok: glycin refuses {path}: {message}")
sys.exit(1 if failed else 0)
EOF

# The entry that offers Loupe for shots, as a file manager asks.
offered=$(gio mime image/x-best-shot 2>&1)
grep -q 'ifquill-best-shot-loupe.desktop' <<<"$offered" || fail "gio does not offer Loupe: $offered"
echo "ok: gio mime image/x-best-shot offers Loupe"

# Loupe, on a screen of its own and a private bus, with settings in memory.
export HOME=$run/home GSETTINGS_BACKEND=memory GDK_BACKEND=x11 XDG_RUNTIME_DIR=$run/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
command -v loupe >/dev/null || fail "loupe is not installed"
start_screen "$run" 800x600x24

# Where the picture lies on the screen pixel for pixel, or nothing.
find_on_screen() {  # screen as PPM, picture as PPM
  python3 - "$1" "$2" <<'EOF'
import sys

def ppm(path):
    # ImageMagick writes a comment after the magic.
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    return int(fields[1]), int(fields[2]), data[at + 1:]

sw, sh, screen = ppm(sys.argv[1])
pw, ph, picture = ppm(sys.argv[2])
first = picture[:pw * 3]
for y in range(sh - ph + 1):
    row = screen[y * sw * 3:(y + 1) * sw * 3]
    x = row.find(first)
    while x >= 0:
        if x % 3 == 0 and all(
                screen[((y + r) * sw + x // 3) * 3:((y + r) * sw + x // 3 + pw) * 3]
                == picture[r * pw * 3:(r + 1) * pw * 3] for r in range(ph)):
            print(x // 3, y)
            sys.exit(0)
        x = row.find(first, x + 1)
EOF
}

for name in "${shots[@]}"; do
  start_viewer 60 "$run/loupe-$name.log" loupe "$samples/$name.dat"
  place=""
  for _ in $(seq 80); do
    sleep 0.25
    xwd -root -silent -display "$DISPLAY" >"$run/screen.xwd" 2>/dev/null || continue
    convert "xwd:$run/screen.xwd" "ppm:$run/screen.ppm" 2>/dev/null || continue
    place=$(find_on_screen "$run/screen.ppm" "$samples/$name.ppm")
    [ -n "$place" ] && break
  done
  convert "xwd:$run/screen.xwd" "$run/loupe-$name.png" 2>/dev/null
  if [ -z "$place" ]; then
    cat "$run/loupe-$name.log" >&2
    fail "Loupe does not show $name exactly ($run/loupe-$name.png)"
  fi
  echo "ok: Loupe shows $name exactly, at $place on the screen"
  end_viewer
done

# A non-shot: Loupe says it cannot load it, and is still running.
for name in no-shot-noise no-shot-zero-width; do
  start_viewer 60 "$run/loupe-$name.log" loupe "$samples/$name.dat"
  sleep 8
  kill -0 "$viewer_group" 2>/dev/null || {
    cat "$run/loupe-$name.log" >&2
    fail "Loupe ended on $name"
  }
  xwd -root -silent -display "$DISPLAY" | convert xwd:- "$run/loupe-$name.png" 2>/dev/null
  ! grep -Eiq 'panick|segmentation|SIGSEGV|core dumped' "$run/loupe-$name.log" ||
    fail "Loupe on $name: $(cat "$run/loupe-$name.log")"
  echo "ok: Loupe turns $name away and keeps running ($run/loupe-$name.png)"
  end_viewer
done
echo "ok: glycin and Loupe with the installed loader"
