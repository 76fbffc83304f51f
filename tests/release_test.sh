#!/usr/bin/env bash
# The release archive: made twice, in two build folders, it is the same bytes;
# it holds what a user needs, with the readme in CRLF and checksums that hold.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$root/build/release-test
rm -rf "$work"
jobs=$(( ($(nproc) + 1) / 2 ))
for run in first second; do
  IFQUILL_JOBS=$jobs IFQUILL_RELEASE_BUILD=$work/$run-build ./release.sh "$work/$run" \
    >"$work-$run.log" 2>&1 &
done
wait -n && wait -n || { cat "$work"-*.log; echo "release test: release.sh failed" >&2; exit 1; }

fail() { echo "release test: $*" >&2; exit 1; }
version=$(head -n 1 VERSION)
first=$work/first/ifquill-$version.zip
second=$work/second/ifquill-$version.zip
cmp "$first" "$second" || fail "two runs gave different archives"

listing=$(unzip -Z1 "$first" | tr '\n' ' ')
expected="ifquill.spi ifquill.sph ifquill-convert.exe ifquill-info.exe ifquill-wic-x86.dll ifquill-wic-x64.dll"
expected+=" install.cmd uninstall.cmd ifquill.html sdk/ifquill.h sdk/x86/ifquill.dll sdk/x86/ifquill.def"
expected+=" sdk/x86/libifquill.dll.a sdk/x64/ifquill.dll sdk/x64/ifquill.def sdk/x64/libifquill.dll.a"
expected+=" readme.txt LICENSE.txt SHA256SUMS "
[ "$listing" = "$expected" ] ||
  fail "unexpected contents: $listing"
mkdir -p "$work/unpacked"
unzip -q "$first" -d "$work/unpacked"
cd "$work/unpacked"
sha256sum --quiet -c SHA256SUMS || fail "checksums do not hold"
for text in readme.txt LICENSE.txt install.cmd uninstall.cmd; do
  [ "$(grep -c $'\r$' "$text")" = "$(wc -l <"$text")" ] || fail "$text has a line without CRLF"
done
grep -q "ifquill.sph" readme.txt && grep -q "64" readme.txt && grep -q "ビット" readme.txt ||
  fail "readme.txt lacks the English or the Japanese text"
grep -q "$version" readme.txt || fail "readme.txt lacks the version"
for program in ifquill-convert.exe ifquill-info.exe; do
  ! grep -q -a "$root" "$program" || fail "$program holds a build path"
done
! grep -q -a "$root" ifquill.html || fail "ifquill.html holds a build path"
for module in ifquill.spi ifquill.sph ifquill-wic-x86.dll ifquill-wic-x64.dll sdk/x86/ifquill.dll \
  sdk/x64/ifquill.dll; do
  ! grep -q -a "$root" "$module" || fail "$module holds a build path"
  strings -el "$module" | grep -qx "$version" || fail "$module has no version resource of $version"
done
! grep -q $'^\xef\xbb\xbf' install.cmd uninstall.cmd || fail "a .cmd script starts with a byte-order mark"
"$root/codec/tests/install_scripts_test.sh" "$work/unpacked" "$work/scripts-prefix" ||
  fail "install.cmd or uninstall.cmd did not do their work under Wine"
# The SDK: each DLL exports exactly what its .def names, and a C program
# built by MinGW against the header and the import library alone decodes a
# shot under Wine.
"$root/library/tests/sdk_test.sh" "$work/unpacked/sdk" "$work/sdk" || fail "the SDK does not serve"
echo "release test: the archive is the same twice ($(stat -c %s "$first") bytes)"
