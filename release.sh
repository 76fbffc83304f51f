#!/usr/bin/env bash
# Builds both modules from a clean tree and writes dist/ifquill-VERSION.zip.
# The same commit gives the same archive, byte for byte: the modules carry
# no timestamp and no build path, and the archive has fixed times and order.
#
#   ./release.sh [output folder]     (default: dist)
#
# IFQUILL_RELEASE_BUILD names the build folder (default: build/release).
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
tools/setup.sh

# What the archive holds, in its order: each file's name in the archive and
# where it comes from: a target of the 32-bit (win32) or the 64-bit (win64)
# Windows tree with the file it makes there, a file of the repository taken
# as it is (raw:), or a text of the repository (given CRLF line ends).
archive=(
  "ifquill.spi win32:ifquill:bin/ifquill.spi"
  "ifquill.sph win64:ifquill:bin/ifquill.sph"
  "ifquill-convert.exe win32:ifquill-convert:bin/ifquill-convert.exe"
  "ifquill-info.exe win32:ifquill-info:bin/ifquill-info.exe"
  "ifquill-wic-x86.dll win32:ifquill-wic:bin/ifquill-wic-x86.dll"
  "ifquill-wic-x64.dll win64:ifquill-wic:bin/ifquill-wic-x64.dll"
  "install.cmd codec/install.cmd"
  "uninstall.cmd codec/uninstall.cmd"
  "ifquill.html web:ifquill.html"
  "sdk/ifquill.h raw:include/ifquill.h"
  "sdk/x86/ifquill.dll win32:ifquill_shared:bin/ifquill.dll"
  "sdk/x86/ifquill.def raw:library/ifquill.def"
  "sdk/x86/libifquill.dll.a win32:ifquill_shared:lib/libifquill.dll.a"
  "sdk/x64/ifquill.dll win64:ifquill_shared:bin/ifquill.dll"
  "sdk/x64/ifquill.def raw:library/ifquill.def"
  "sdk/x64/libifquill.dll.a win64:ifquill_shared:lib/libifquill.dll.a"
  "readme.txt tools/release-readme.txt"
  "LICENSE.txt LICENSE"
)

version=$(head -n 1 VERSION)
out=$(realpath -m "${1:-dist}")
build=$(realpath -m "${IFQUILL_RELEASE_BUILD:-build/release}")
# Every file in the archive has the time of the commit it was made from.
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 315532800)}

rm -rf "$build"
mkdir -p "$build/stage" "$out"
declare -A toolchain=([win32]=mingw-i686 [win64]=mingw-x86_64)
for tree in win32 win64; do
  targets=()
  for entry in "${archive[@]}"; do
    source=${entry#* }
    [[ $source == "$tree:"* ]] && { target=${source#*:}; targets+=("${target%%:*}"); }
  done
  cmake -S . -B "$build/$tree" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/${toolchain[$tree]}.cmake" \
    -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build/$tree" -j "${IFQUILL_JOBS:-$(nproc)}" --target "${targets[@]}" >/dev/null
done

# The page: the core in WebAssembly, in one file.
web/build.sh "$build/web" >/dev/null

names=()
for entry in "${archive[@]}"; do
  name=${entry%% *}
  source=${entry#* }
  mkdir -p "$(dirname "$build/stage/$name")"
  case $source in
    win32:* | win64:*) cp "$build/${source%%:*}/${source##*:}" "$build/stage/$name" ;;
    raw:*) cp "${source#raw:}" "$build/stage/$name" ;;
    # cmd takes a byte-order mark for part of the first command: CRLF alone.
    *.cmd) sed 's/\r$//; s/$/\r/' "$source" >"$build/stage/$name" ;;
    web:*) cp "$build/web/${source#web:}" "$build/stage/$name" ;;
    # UTF-8 with a byte-order mark, so that Notepad on any Windows reads the
    # Japanese text right.
    *) { printf '\xef\xbb\xbf'; sed "s/@VERSION@/$version/g; s/\r\$//; s/\$/\r/" "$source"; } \
         >"$build/stage/$name" ;;
  esac
  names+=("$name")
done
(cd "$build/stage" && sha256sum "${names[@]}" >SHA256SUMS)
names+=(SHA256SUMS)

zip_file=$out/ifquill-$version.zip
rm -f "$zip_file"
(
  cd "$build/stage"
  chmod 644 "${names[@]}"
  touch -d "@$epoch" "${names[@]}"
  # -X: no owner or extra time fields; the DOS times are read in UTC.
  TZ=UTC zip -X -q "$zip_file" "${names[@]}"
)
echo "release: $zip_file"
for name in "${names[@]}"; do printf '  %-24s %9d bytes\n' "$name" "$(stat -c %s "$build/stage/$name")"; done
