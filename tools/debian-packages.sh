#!/usr/bin/env bash
# Builds the Debian packages of the source tree it is run from for the Debian
# release it runs on: the version marked as built for the release, then the
# source and binary packages, their .changes and the build's log, into OUT;
# the tree is left as it was.
#
#   tools/debian-packages.sh OUT [--build-deps] [--lintian]
#
# The mark is Debian's for a build of a version for one release, as its
# stable updates carry: VERSION+debNNu1. It sorts below the same version
# built for a later release, so the two sets stand in one repository and
# upgrading Debian upgrades the packages, and above VERSION alone, as built
# before. The entry is dated a second after the one it follows (lintian wants
# a later date), so the packages' times still come from debian/changelog
# alone; the tree's own changelog is put back.
# --build-deps: as root in a clean root, installs the build needs first
# (apt-get build-dep). --lintian: lintian of the release (installed with
# --build-deps), failing on an error or a warning.
set -euo pipefail
out=$(realpath -m "$1")
shift
build_deps=false lintian=false
for option; do
  case $option in
    --build-deps) build_deps=true ;;
    --lintian) lintian=true ;;
    *) echo "debian packages: unknown option $option" >&2; exit 2 ;;
  esac
done
export DEBIAN_FRONTEND=noninteractive
fail() { echo "debian packages: $*" >&2; exit 1; }
# shellcheck source=/dev/null
release=$(. /etc/os-release && echo "${VERSION_ID:-}")
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$release" ] || fail "not a numbered Debian release: no VERSION_ID in /etc/os-release"
if $build_deps; then
  apt-get -o DPkg::Lock::Timeout=900 update -qq
  apt-get -o DPkg::Lock::Timeout=900 build-dep -y -qq ./ >/dev/null
  ! $lintian || apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends lintian >/dev/null
fi

field() { dpkg-parsechangelog -S"$1"; }
source=$(field Source)
version="$(field Version)+deb${release}u1"
entry=$(printf '%s (%s) %s; urgency=medium\n\n  * Built for Debian %s.\n\n -- %s  %s\n\n' \
  "$source" "$version" "$codename" "$release" "$(field Maintainer)" \
  "$(LC_ALL=C date -u -R -d "@$(($(field Timestamp) + 1))")")
cp debian/changelog "$out.changelog"
cp debian/tests/control "$out.tests-control"
trap 'mv "$out.changelog" debian/changelog; mv "$out.tests-control" debian/tests/control' EXIT
printf '%s\n\n' "$entry" | cat - "$out.changelog" >debian/changelog
# A release without glycin (Debian 12) has no package of its loader, and its
# source no test of it.
if [ "$release" -lt 13 ]; then
  awk 'BEGIN { RS = ""; ORS = "\n\n" } !/(^|\n)Tests: glycin\n/' "$out.tests-control" |
    sed '$d' >debian/tests/control
fi
mkdir -p "$out"
dpkg-buildpackage -us -uc "-j${IFQUILL_JOBS:-$(nproc)}" >"$out/build.log" 2>&1 ||
  { tail -40 "$out/build.log"; fail "dpkg-buildpackage failed (log: $out/build.log)"; }
changes=../${source}_${version}_$(dpkg --print-architecture).changes
# Everything the .changes names, beside it.
cp "$changes" "$out/"
sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]\+ [0-9]\+ [^ ]\+ [^ ]\+ //p' "$changes" | while read -r file; do
  cp "../$file" "$out/"
done
if $lintian; then
  lintian --fail-on error,warning "$out/$(basename "$changes")" >"$out/lintian.log" 2>&1 ||
    { cat "$out/lintian.log"; fail "lintian of Debian $release finds fault with the packages"; }
fi
echo "debian packages: $version for Debian $release ($codename) in $out"
