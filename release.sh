#!/usr/bin/env bash
# Builds every release from a clean tree and writes, under dist/:
#   ifquill-VERSION.zip      the Windows archive
#   ifquill-VERSION-x64.msi, ifquill-VERSION-x86.msi
#                            the Windows Installer packages
#   ifquill-VERSION.tar.gz   the source tarball: the committed tree
#   debian-NN/*.deb, debian-NN/debug/*.deb
#                            the Debian packages for Debian NN (12 and 13),
#                            and their debug symbols
#   python/ifquill-VERSION.tar.gz  the Python source distribution
#   ifquill-VERSION.tgz      the npm package of the JavaScript module
#   SHA256SUMS               over all of them
# The same commit gives the same files, byte for byte: nothing built carries
# a timestamp or a build path, and the archives have fixed times and order.
# The Debian packages take their dates from debian/changelog, whose entry
# must be dated as the commit that wrote it (tools/release-version.sh).
#
#   ./release.sh [output folder]     (default: dist)
#
# IFQUILL_RELEASE_BUILD names the build folder (default: build/release).
# Each set of Debian packages is built in a clean root of its release that
# debootstrap makes (tools/debian-root.sh), which needs root, and is
# lintian-clean there. IFQUILL_DEBIAN_RELEASES=host builds the set of this
# machine's release on the machine itself instead, as the tests do.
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

fail() { echo "release: $*" >&2; exit 1; }
changelog() { git show HEAD:debian/changelog | dpkg-parsechangelog -l- -S"$1"; }
[ "$(changelog Version)" = "$version" ] ||
  fail "debian/changelog's entry is for $(changelog Version), VERSION says $version: tools/release-version.sh $version"
[ "$(changelog Timestamp)" = "$(git log -1 --format=%at -- debian/changelog)" ] ||
  fail "debian/changelog's entry is not dated as the commit that wrote it: tools/release-version.sh $version"
git diff --quiet HEAD || echo "release: uncommitted changes are in the Windows archive only" >&2

rm -rf "$build"
mkdir -p "$build/stage" "$out"
# The source tarball, and from it, so that they hold nothing uncommitted, the
# Debian packages (built while the Windows trees build) and the Python
# source distribution.
source_tarball=ifquill-$version.tar.gz
git archive --format=tar --prefix="ifquill-$version/" HEAD | gzip -n -9 >"$out/$source_tarball"
mkdir -p "$build/sdist"
tar -xzf "$out/$source_tarball" -C "$build/sdist"
# The Debian releases, by number and name, that get a set of packages.
declare -A debian_suites=([12]=bookworm [13]=trixie)
if [ "${IFQUILL_DEBIAN_RELEASES:-}" = host ]; then
  debian_releases=("$(. /etc/os-release && echo "$VERSION_ID")")
else
  debian_releases=(12 13)
fi
debian_jobs=$(( (${IFQUILL_JOBS:-$(nproc)} + ${#debian_releases[@]} - 1) / ${#debian_releases[@]} ))
debian_builds=()
for release in "${debian_releases[@]}"; do
  tree=$build/debian/$release
  mkdir -p "$tree"
  tar -xzf "$out/$source_tarball" -C "$tree"
  if [ "${IFQUILL_DEBIAN_RELEASES:-}" = host ]; then
    # Debian's own tools, not another Python or CMake found first on the
    # PATH; the time from debian/changelog alone.
    (cd "$tree/ifquill-$version" && env -u SOURCE_DATE_EPOCH PATH=/usr/sbin:/usr/bin:/sbin:/bin \
      IFQUILL_JOBS=$debian_jobs tools/debian-packages.sh "$tree/out") >"$tree.log" 2>&1 &
  else
    IFQUILL_JOBS=$debian_jobs tools/debian-root.sh "${debian_suites[$release]}" "$tree" \
      sh -c "cd ifquill-$version && tools/debian-packages.sh /work/out --build-deps --lintian" >"$tree.log" 2>&1 &
  fi
  debian_builds+=("$release:$!")
done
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

# The Windows Installer packages, of the files that the archive holds.
windows_installers() {
  local arch
  for arch in x64 x86; do
    SOURCE_DATE_EPOCH=$epoch installer/build-msi.sh "$arch" "$build/stage" "$version" \
      "$out/ifquill-$version-$arch.msi"
  done
}
windows_installers

rm -rf "$out"/debian-* "$out/python"
mkdir -p "$out/python"
for entry in "${debian_builds[@]}"; do
  release=${entry%%:*}
  wait "${entry#*:}" ||
    { tail -40 "$build/debian/$release.log"; fail "the packages for Debian $release did not build (log: $build/debian/$release.log)"; }
  mkdir -p "$out/debian-$release/debug"
  cp "$build/debian/$release"/out/*-dbgsym_*.deb "$out/debian-$release/debug/"
  find "$build/debian/$release/out" -maxdepth 1 -name '*.deb' ! -name '*-dbgsym_*' -exec cp {} "$out/debian-$release/" \;
done

# The sdist is packed again with fixed times, owners and modes.
sdist=$build/sdist
(cd "$sdist/ifquill-$version/python" &&
  PATH=/usr/bin:/bin python3 -m build --sdist --no-isolation --outdir "$sdist" . >"$sdist.log" 2>&1) ||
  { cat "$sdist.log"; fail "the Python source distribution did not build"; }
mkdir "$sdist/packed"
tar -xzf "$sdist/ifquill-$version.tar.gz" -C "$sdist/packed"
tar -C "$sdist/packed" --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner --mode=u+rw,go=rX \
  -cf - "ifquill-$version" | gzip -n -9 >"$out/python/ifquill-$version.tar.gz"

(cd "$build/web" && npm pack --quiet --pack-destination "$out" >/dev/null)

cd "$out"
released=("ifquill-$version.zip" "ifquill-$version-x64.msi" "ifquill-$version-x86.msi"
          "$source_tarball" debian-*/*.deb debian-*/debug/*.deb
          "python/ifquill-$version.tar.gz" "ifquill-$version.tgz")
sha256sum "${released[@]}" >SHA256SUMS
echo "release: $out"
for name in "${released[@]}" SHA256SUMS; do printf '  %-56s %9d bytes\n' "$name" "$(stat -c %s "$name")"; done
