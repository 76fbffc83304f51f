#!/usr/bin/env bash
# The steps of tests/clean_root_test.sh, run as root in the clean root from
# the source tree:
#   build     the build packages from debian/control, the binary packages
#             into /out/debs, then the build packages removed again
#   install   apt-get install of the packages alone, and what it must give
#   purge     apt-get purge of them, and what it must take away
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
fail() { echo "clean root: $*" >&2; exit 1; }
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
loaders_cache=/usr/lib/$multiarch/gdk-pixbuf-2.0/2.10.0/loaders.cache
packages() { sed -n 's/^Package: //p' debian/control; }
installed() { dpkg-query -W -f '${db:Status-Status} ${Package}\n' | awk '$1 == "installed" { print $2 }' | sort; }

case $1 in
  build)
    apt-get update -qq
    installed >/out/before-build
    apt-get build-dep -y -qq ./ >/dev/null
    dpkg-buildpackage -us -uc -b -j"$(nproc)" >/out/build.log 2>&1 || { tail -40 /out/build.log; fail "no build"; }
    mkdir -p /out/debs
    cp ../*.deb /out/debs/
    debian/rules clean >/dev/null
    # Everything that build-dep brought goes again.
    # shellcheck disable=SC2046
    apt-get purge -y -qq $(comm -13 /out/before-build <(installed)) >/dev/null
    left=$(comm -13 /out/before-build <(installed))
    [ -z "$left" ] || fail "the build packages stay installed: $left"
    ;;
  install)
    # shellcheck disable=SC2046
    apt-get install -y -qq $(find /out/debs -name "*.deb" ! -name "*-dbgsym_*") >/dev/null
    grep -q 'libpixbufloader-best-shot\.so' "$loaders_cache" || fail "the loader is not in $loaders_cache"
    [ -f /usr/share/mime/image/x-best-shot.xml ] || fail "image/x-best-shot is not in the MIME database"
    grep -qx 'image/x-best-shot:\*\.bestshot' /usr/share/mime/globs || fail "the MIME type has no suffix"
    env -i PATH=/usr/bin:/bin python3 -c 'import ifquill' || fail "no ifquill in Python"
    thumbnailer=$(sed -n 's/^TryExec=//p' /usr/share/thumbnailers/ifquill-best-shot.thumbnailer)
    [ -x "$thumbnailer" ] || fail "the thumbnailer entry's $thumbnailer is not installed"
    # The autopkgtests' runner, which installs what the tests need besides.
    apt-get install -y -qq autopkgtest >/dev/null
    ;;
  purge)
    # shellcheck disable=SC2046
    apt-get purge -y -qq $(packages) >/dev/null
    ! grep -q 'best-shot' "$loaders_cache" || fail "the loader stays in $loaders_cache"
    ! grep -rqs 'x-best-shot' /usr/share/mime/types /usr/share/mime/image ||
      fail "image/x-best-shot stays in the MIME database"
    echo "clean root: the packages are gone with what they added"
    ;;
  *) fail "unknown step $1" ;;
esac
