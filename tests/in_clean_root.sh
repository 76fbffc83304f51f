#!/usr/bin/env bash
# The steps of tests/clean_root_test.sh, run as root in the clean root of a
# Debian release from the source tree:
#   build        the build packages from debian/control, the packages for
#                the release into /out/debs as release.sh builds them, then
#                the build packages removed again
#   install      apt-get install of the packages alone, and what it must give
#   purge        apt-get purge of them, and what it must take away
#   from-source  the README's "From source" commands, as they stand there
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
    tools/debian-packages.sh /out/debs --build-deps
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
    release=$(. /etc/os-release && echo "$VERSION_ID")
    if [ "$release" -ge 13 ]; then
      glycin_loader=$(sed -n 's/^Exec=//p' /usr/share/glycin-loaders/1+/conf.d/ifquill.conf)
      [ -x "$glycin_loader" ] || fail "glycin's key file names $glycin_loader, which is not installed"
    fi
    # The autopkgtests' runner, which installs what the tests need besides.
    apt-get install -y -qq autopkgtest >/dev/null
    ;;
  purge)
    # Of the packages, those built for this release.
    # shellcheck disable=SC2046
    apt-get purge -y -qq $(packages | grep -xFf <(installed)) >/dev/null
    ! grep -q 'best-shot' "$loaders_cache" || fail "the loader stays in $loaders_cache"
    ! grep -rqs 'x-best-shot' /usr/share/mime/types /usr/share/mime/image ||
      fail "image/x-best-shot stays in the MIME database"
    echo "clean root: the packages are gone with what they added"
    ;;
  from-source)
    # The commands of the first block below the README's heading, run as
    # written, by a user who answers yes.
    echo 'APT::Get::Assume-Yes "true";' >/etc/apt/apt.conf.d/90yes
    commands=$(awk '/^#+ .*From source/ { found = 1; next }
                    found && /^    / { sub(/^    /, ""); print; block = 1; next }
                    block { exit }' README.md)
    [ -n "$commands" ] || fail "the README has no \"From source\" commands"
    printf '%s\n' "$commands"
    bash -euo pipefail -c "$commands" >/out/from-source.log 2>&1 ||
      { tail -40 /out/from-source.log; fail "the README's \"From source\" commands fail"; }
    grep -E '(zlib|LZ4) not found' /out/from-source.log || true
    /usr/local/bin/ifquill-info --version >/dev/null || fail "no ifquill-info from the README's commands"
    echo "clean root: the README's \"From source\" commands build and install"
    ;;
  *) fail "unknown step $1" ;;
esac
