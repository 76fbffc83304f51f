#!/usr/bin/env bash
# Takes the README's pictures from the real programs, of shots made by our own
# generator: a shot in Eye of GNOME through our gdk-pixbuf loader, on a
# private X screen (eog.png), and the page opened from disk in headless
# Chromium with a folder of shots, its gallery (page-gallery.png) and its list
# of the best shot of each spell, by score (page-list.png). Each is shrunk to at most 800 pixels wide and
# made small by pngquant and optipng; run again, it takes them again.
#   docs/images/make.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
fail() {
  echo "pictures: $*" >&2
  exit 1
}
root=$PWD
images=$root/docs/images
tools/setup.sh
cmake -S . -B build/native -G Ninja -DIFQUILL_SANITIZE= >/dev/null
cmake --build build/native --target make-best-shot ifquill-convert pixbufloader-best-shot \
  write-desktop-samples >/dev/null
web/build.sh build/web

work=$root/build/pictures
rm -rf "$work"
shots=$work/shots
mkdir -p "$shots"
cp932() { printf %s "$1" | iconv -f UTF-8 -t CP932; }
# A player's folder: both kinds, scenes of each sort, names in English and
# in Japanese, one spell shot twice.
while IFS='|' read -r name kind content seed score slow spell; do
  build/native/bin/make-best-shot "$shots/$name" --kind "$kind" --content "$content" --seed "$seed" \
    --score "$score" --slow "$slow" ${spell:+--spell "$(cp932 "$spell")"} >/dev/null
done <<'EOF'
shot-0001.dat|2|mixed|11|48213550|1.2|Star Sign "Dream Sky"
shot-0002.dat|2|flat|12|61877210|0.4|星符「ドリームスカイ」
shot-0003.dat|2|scenery|13|23094470|3.75|Lantern Sign "Harbour"
shot-0004.dat|2|mixed|14|75530020|0|雪符「しずかな冬」
shot-0005.dat|1|mixed|15|9912300|2.5|
shot-0006.dat|2|flat|16|52100890|0.9|Wind Sign "Kite Day"
shot-0007.dat|2|scenery|17|38762140|1.6|星符「ドリームスカイ」
shot-0008.dat|2|mixed|18|66240310|0.1|Star Sign "Dream Sky"
EOF

# At most 800 pixels wide with a grey line around, which keeps a light
# picture apart from a light page, in as few bytes as it takes to look the
# same.
shrink() {  # screenshot, picture
  convert "$1" -resize '798x>' -bordercolor '#d0d7de' -border 1 -strip "$work/shrunk.png"
  pngquant --force --strip --speed 1 --quality 60-90 --output "$2" 128 "$work/shrunk.png"
  optipng -quiet -o5 "$2"
  echo "$2: $(identify -format '%w x %h' "$2"), $(stat -c %s "$2") bytes"
}

node docs/images/page.mjs build/web/ifquill.html "$shots" "$work"
shrink "$work/page-gallery.png" "$images/page-gallery.png"
shrink "$work/page-list.png" "$images/page-list.png"

# Eye of GNOME with our loader and MIME type from a staged install, as the
# desktop tests stage it.
stage=$work/stage
tests/desktop/staged_desktop_test.sh stage "$stage" build/native \
  "$(pkg-config --variable=gdk_pixbuf_query_loaders gdk-pixbuf-2.0)" \
  "$(pkg-config --variable=gdk_pixbuf_moduledir gdk-pixbuf-2.0)" \
  build/native/bin/write-desktop-samples >"$work/stage.log" 2>&1 || fail "staging failed: $(cat "$work/stage.log")"
# shellcheck source=SCRIPTDIR/../../tests/support/viewer_screen.sh
. tests/support/viewer_screen.sh
run=$work/eog
shown=shot-0004
mkdir -p "$run/home" "$run/runtime"
chmod 700 "$run/runtime"
export GDK_PIXBUF_MODULE_FILE=$stage/loaders.cache XDG_DATA_DIRS=$stage/usr/share:/usr/share \
  HOME=$run/home XDG_RUNTIME_DIR=$run/runtime GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 GDK_BACKEND=x11
start_screen "$run" 1024x768x24
# The screen's own trap waits on what it ends, which set -e would take as a failure.
trap 'stop_viewer || true' EXIT
start_viewer 60 "$run/eog.log" eog --new-instance "$shots/$shown.dat"
# "COUNT #RRGGBB" of a picture's commonest colour.
commonest() {  # picture
  convert "$1" -format %c histogram:info:- | sort -rn | head -1 | sed -E 's/^ *([0-9]+):.*(#[0-9A-F]{6}).*/\1 \2/'
}
# How many pixels of a picture have the colour.
colour_count() {  # picture, colour
  convert "$1" -format %c histogram:info:- | awk -v colour="$2" '$0 ~ " " colour " " { n = $1 + 0 } END { print n + 0 }'
}
build/native/bin/ifquill-convert -o "$run" "$shots/$shown.dat" >/dev/null
read -r count colour < <(commonest "$run/$shown.png")
# The shot is there at 1:1 once the screen holds as many pixels of its
# commonest colour as the shot does; the window is drawn once the screen
# stays the same for a quarter of a second.
shown_at=""
previous=""
for _ in $(seq 80); do
  sleep 0.25
  xwd -root -silent -display "$DISPLAY" >"$run/screen.xwd" 2>/dev/null || continue
  convert "xwd:$run/screen.xwd" "$run/screen.png"
  screen=$(md5sum <"$run/screen.png")
  if [ "$(colour_count "$run/screen.png" "$colour")" -ge "$count" ] && [ "$screen" = "$previous" ]; then
    shown_at=$run/screen.png
    break
  fi
  previous=$screen
done
[ -n "$shown_at" ] || fail "Eye of GNOME showed no $shown at 1:1 ($run/screen.png): $(cat "$run/eog.log")"
# The window, trimmed of the bare screen around it.
convert "$run/screen.png" -trim +repage "$run/eog.png"
shrink "$run/eog.png" "$images/eog.png"
