#!/usr/bin/env bash
# The release archive's sdk/ as a Windows programmer gets it: each DLL
# exports exactly what its .def names and needs no runtime DLL, and the
# example, built by MinGW against the header and the import library alone,
# decodes shots under Wine exactly as the reference decoder does.
#   sdk_test.sh SDK-FOLDER WORK-FOLDER      (after a native build in build/native)
set -euo pipefail
sdk=$(realpath "$1") work=$(realpath -m "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$root/build/native/bin
fail() { echo "sdk test: $*" >&2; exit 1; }
[ -x "$bin/make-best-shot" ] && [ -x "$bin/reference-raw" ] || fail "build/native is not built"
rm -rf "$work"

declare -A compiler=([x86]=i686-w64-mingw32-gcc [x64]=x86_64-w64-mingw32-gcc)
for width in x86 x64; do
  dll=$sdk/$width/ifquill.dll
  exports=$("${compiler[$width]%gcc}objdump" -p "$dll" |
    sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/\]/ && NR > 1 {print $NF}' | sort)
  named=$(sed -n 's/^  \(ifquill_[a-z_0-9]*\)$/\1/p' "$sdk/$width/ifquill.def" | sort)
  [ -n "$exports" ] && [ "$exports" = "$named" ] || fail "$width: the DLL's exports are not the .def's: $exports"
  ! "${compiler[$width]%gcc}objdump" -p "$dll" | grep -iE 'DLL Name: (libgcc|libstdc|libwinpthread)' ||
    fail "$width: ifquill.dll needs a runtime DLL"

  folder=$work/$width
  mkdir -p "$folder"
  "${compiler[$width]}" -std=c99 -Wall -Werror -I"$sdk" "$root/examples/shot_info.c" \
    "$sdk/$width/libifquill.dll.a" -o "$folder/shot_info.exe" || fail "$width: the example does not link"
  cp "$dll" "$folder/"
  "$bin/make-best-shot" "$folder/kind1.dat" --kind 1 --width 37 --height 5 --content noisy --seed 1 >/dev/null
  "$bin/make-best-shot" "$folder/kind2.dat" --kind 2 --width 33 --height 9 --spell "Sign" --seed 2 >/dev/null
  head -c 300 "$folder/kind2.dat" >"$folder/cut.dat"
  for shot in kind1 kind2 cut; do
    for format in rgb rgba; do
      (cd "$folder" && IFQUILL_WINEPREFIX=$work/prefix-$width "$root/tools/wine-run.sh" \
        shot_info.exe --raw "$format" "$shot.dat") >"$folder/$shot.$format" ||
        fail "$width: shot_info.exe failed on $shot.dat"
      cmp -s "$folder/$shot.$format" <("$bin/reference-raw" "$format" "$folder/$shot.dat") ||
        fail "$width: $shot.dat in $format differs from the reference"
    done
  done
done
echo "sdk test: both widths export their .def and decode as the reference does"
