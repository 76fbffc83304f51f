#!/usr/bin/env bash
# The releases: made twice, in two build folders, in two time zones and under
# two umasks, they are the same bytes, the Debian packages and their debug
# symbols included. The Windows archive holds what a user needs, with the
# readme in CRLF and checksums that hold; each Windows Installer package
# installs, upgrades, refuses a downgrade and uninstalls cleanly under Wine
# (installer/tests/msi_test.sh); each Debian release gets its own set,
# marked for it; lintian finds nothing in the Debian
# packages; the source tarball builds with the README's commands, and the
# Python source distribution installs into a fresh virtual environment.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$root/build/release-test
rm -rf "$work"
jobs=$(( ($(nproc) + 1) / 2 ))
# The shot that the installed packages open, made by the project's generator.
(cmake -S . -B "$work/shot-tools" -G Ninja -DBUILD_TESTING=OFF >/dev/null &&
  cmake --build "$work/shot-tools" --target make-best-shot >/dev/null) >"$work-shot-tools.log" 2>&1 &
shot_tools=$!
releases=()
declare -A zone=([first]=UTC [second]=Pacific/Kiritimati) mask=([first]=022 [second]=002)
for run in first second; do
  (umask "${mask[$run]}" && TZ=${zone[$run]} IFQUILL_JOBS=$jobs IFQUILL_RELEASE_BUILD=$work/$run-build \
    ./release.sh "$work/$run" >"$work-$run.log" 2>&1) &
  releases+=($!)
done
for release in "${releases[@]}"; do
  wait "$release" || { cat "$work"-*.log; echo "release test: release.sh failed" >&2; exit 1; }
done

fail() { echo "release test: $*" >&2; exit 1; }
version=$(head -n 1 VERSION)

# The Windows Installer packages: their summaries and properties read back,
# and each installed, upgraded, refused and removed under Wine (in the
# background, while the rest is tried).
windows_installers_test() {
  local arch msi commit_time
  commit_time=$(TZ=UTC date -d "@$(git log -1 --format=%ct)" '+%a %b %e %H:%M:%S %Y')
  for arch in x64 x86; do
    msi=$work/first/ifquill-$version-$arch.msi
    declare -A expected=([Template]="$([ $arch = x64 ] && echo x64 || echo Intel);1033" [Author]="ifquill maintainers"
      [Created]="$commit_time" ["Last saved"]="$commit_time")
    for field in "${!expected[@]}"; do
      [ "$(TZ=UTC msiinfo suminfo "$msi" | sed -n "s/^$field: //p")" = "${expected[$field]}" ] ||
        fail "$arch package: the summary's $field is not ${expected[$field]}: $(msiinfo suminfo "$msi")"
    done
    TZ=UTC msiinfo suminfo "$msi" | grep -E '^Revision number \(UUID\): \{[0-9A-F-]{36}\}$' >/dev/null ||
      fail "$arch package: no package code"
    properties=$(msiinfo export "$msi" Property | tr -d '\r')
    for property in "ProductName	ifquill" "ProductVersion	$version" "Manufacturer	ifquill maintainers" "ALLUSERS	1" \
      "UpgradeCode	{10CD0FD5-DFBF-43CE-B6B0-72F86B899391}"; do
      grep -qxF "$property" <<<"$properties" || fail "$arch package: no property '$property'"
    done
    grep -qE '^ProductCode	\{[0-9A-F-]{36}\}$' <<<"$properties" || fail "$arch package: no product code"
    # Wine takes the PATH entry away on removal even without "-": read here.
    msiinfo export "$msi" Environment | tr -d '\r' | grep -xF "Path	=-*Path	[~];[INSTALLDIR]	Info" >/dev/null ||
      fail "$arch package: no system PATH entry that removal takes away"
  done
  [ "$(msiinfo export "$work/first/ifquill-$version-x64.msi" Property | grep ProductCode)" != \
    "$(msiinfo export "$work/first/ifquill-$version-x86.msi" Property | grep ProductCode)" ] ||
    fail "the two packages have one product code"

  wait "$shot_tools" || { cat "$work-shot-tools.log"; fail "the shot generator did not build"; }
  local tools=$work/msi-tools
  mkdir -p "$tools"
  "$work/shot-tools/bin/make-best-shot" "$tools/shot.dat" --kind 2 --width 33 --height 9 --score 7654321 >/dev/null
  declare -A tree=([x86]=win32 [x64]=win64)
  for arch in x86 x64; do
    cmake --build "$work/first-build/${tree[$arch]}" --target ifquill-wic-viewer >/dev/null
    cp "$work/first-build/${tree[$arch]}/bin/ifquill-wic-viewer.exe" "$tools/ifquill-wic-viewer-$arch.exe"
    cp "$work/first-build/stage/ifquill-wic-$arch.dll" "$tools/"
    # An older version to upgrade from, of the same files.
    [ "$version" != 0.0.1 ] || fail "the upgrade test needs a version above 0.0.1"
    SOURCE_DATE_EPOCH=0 installer/build-msi.sh $arch "$work/first-build/stage" 0.0.1 "$tools/older-$arch.msi"
  done
  for arch in x64 x86; do
    refused=()
    [ $arch = x64 ] && refused=("$work/first/ifquill-$version-x86.msi")
    installer/tests/msi_test.sh $arch "$work/first/ifquill-$version-$arch.msi" "$tools/older-$arch.msi" "$tools" \
      "$work/msi-$arch-prefix" "${refused[@]}" >"$work/msi-$arch.log" 2>&1 &
    msi_test[$arch]=$!
  done
}
declare -A msi_test
first=$work/first/ifquill-$version.zip
second=$work/second/ifquill-$version.zip
cmp "$first" "$second" || fail "two runs gave different archives"
(cd "$work/first" && sha256sum --quiet -c SHA256SUMS) || fail "dist/SHA256SUMS does not hold"
cmp "$work/first/SHA256SUMS" "$work/second/SHA256SUMS" ||
  fail "two runs gave different files: $(diff "$work/first/SHA256SUMS" "$work/second/SHA256SUMS")"
# Each Debian release's set, its version marked for the release; the glycin
# loader where glycin is (Debian 13).
if [ "${IFQUILL_DEBIAN_RELEASES:-}" = host ]; then
  debian_releases=("$(. /etc/os-release && echo "$VERSION_ID")")
else
  debian_releases=(12 13)
fi
for release in "${debian_releases[@]}"; do
  set_dir=$work/first/debian-$release
  packages=$(cd "$set_dir" && { ls -- *.deb; ls -- debug/*.deb; } | tr '\n' ' ')
  marked=${version}+deb${release}u1
  binaries=(ifquill-tools libifquill-gdk-pixbuf libifquill-imlib2 libifquill1 python3-ifquill
            qt5-image-formats-plugin-ifquill qt6-image-formats-plugin-ifquill)
  [ "$release" -lt 13 ] || binaries=(glycin-loader-ifquill "${binaries[@]}")
  expected=""
  [ "$release" -lt 13 ] || expected="glycin-loader-ifquill_${marked}_amd64.deb "
  expected+="ifquill-common_${marked}_all.deb ifquill-tools_${marked}_amd64.deb"
  for package in libifquill-dev libifquill-gdk-pixbuf libifquill-imlib2 libifquill1 python3-ifquill \
    qt5-image-formats-plugin-ifquill qt6-image-formats-plugin-ifquill; do expected+=" ${package}_${marked}_amd64.deb"; done
  for package in "${binaries[@]}"; do expected+=" debug/${package}-dbgsym_${marked}_amd64.deb"; done
  [ "$packages" = "$expected " ] || fail "unexpected Debian packages for Debian $release: $packages"
done
# No error or warning in the binary or the source packages (while the rest
# is tried): release.sh has lintian of each release look at the set built in
# its root; a set built on this machine is looked at here.
if [ "${IFQUILL_DEBIAN_RELEASES:-}" = host ]; then
  lintian --fail-on error,warning "$work"/first-build/debian/*/out/*.changes >"$work/lintian.log" 2>&1 &
else
  true &
fi
lintian=$!
cmp -s <(tar -tzf "$work/first/ifquill-$version.tar.gz" | grep -v '/$' | sed "s|^ifquill-$version/||" | sort) \
  <(git ls-tree -r --name-only HEAD | sort) || fail "the source tarball is not the committed tree"

windows_installers_test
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
  strings -el "$module" | grep -x "$version" >/dev/null || fail "$module has no version resource of $version"
done
! grep -q $'^\xef\xbb\xbf' install.cmd uninstall.cmd || fail "a .cmd script starts with a byte-order mark"
"$root/codec/tests/install_scripts_test.sh" "$work/unpacked" "$work/scripts-prefix" ||
  fail "install.cmd or uninstall.cmd did not do their work under Wine"
# The SDK: each DLL exports exactly what its .def names, and a C program
# built by MinGW against the header and the import library alone decodes a
# shot under Wine.
"$root/library/tests/sdk_test.sh" "$work/unpacked/sdk" "$work/sdk" || fail "the SDK does not serve"

# The Python source distribution with a C++ compiler and Debian's Python
# alone, while the source tarball builds with the README's commands and
# gives the generator of a shot.
cd "$work"
(/usr/bin/python3 -m venv --system-site-packages sdist-venv &&
  sdist-venv/bin/pip install --quiet --no-build-isolation --no-index "$work/first/python/ifquill-$version.tar.gz") \
  >sdist.log 2>&1 &
sdist=$!
tar -xzf "$work/first/ifquill-$version.tar.gz"
(cd "ifquill-$version" && cmake -S . -B build -G Ninja -DBUILD_TESTING=OFF >/dev/null &&
  cmake --build build -j "$jobs" >/dev/null && DESTDIR=$work/staged cmake --install build >/dev/null) ||
  fail "the source tarball does not build"
wait "$sdist" || { cat sdist.log; fail "the Python source distribution does not install"; }
"ifquill-$version/build/bin/make-best-shot" shot.dat --kind 2 --width 33 --height 9 --score 7654321 >/dev/null
sdist-venv/bin/python -c 'import ifquill, sys; from PIL import Image
image = Image.open(sys.argv[1]); assert (image.size, image.info["Score"]) == ((33, 9), 7654321), image' shot.dat ||
  fail "the installed source distribution does not open a shot"
wait "$lintian" || { cat "$work/lintian.log"; fail "lintian finds fault with the Debian packages"; }
for arch in x64 x86; do
  wait "${msi_test[$arch]}" || { cat "$work/msi-$arch.log"; fail "the $arch Windows Installer package does not serve"; }
  cat "$work/msi-$arch.log"
done
echo "release test: every release is the same twice ($(wc -l <"$work/first/SHA256SUMS") files)"
