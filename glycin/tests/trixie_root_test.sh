#!/usr/bin/env bash
# The glycin loader from source in a clean Debian 13 root, made by
# fresh-machine from this commit: built, installed with
# `cmake --install --component glycin` (and the MIME type with the desktop
# component) under /usr, then installed_glycin_test.sh in glycin and Loupe.
# The root downloads its packages, so this is a command of its own:
#
#   glycin/tests/trixie_root_test.sh   (FRESH_MACHINE names the tool if it is
#                                       not in ../shared/tools or on the PATH)
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$PWD/build/glycin-trixie
fresh_machine=${FRESH_MACHINE:-../shared/tools/fresh-machine}
[ -x "$fresh_machine" ] || fresh_machine=$(command -v fresh-machine) ||
  { echo "glycin root test: fresh-machine is missing; set FRESH_MACHINE" >&2; exit 2; }
git diff --quiet HEAD || echo "glycin root test: uncommitted changes are not tried" >&2
rm -rf "$work"
mkdir -p "$work"
git clone -q --no-checkout . "$work/ifquill"
git -C "$work/ifquill" update-ref refs/heads/main "$(git rev-parse HEAD)"
apt="apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends"
"$fresh_machine" --suite trixie --namespace --timeout 1800 --lines 40 --out "$work/out" \
  "$work/ifquill" \
  "apt-get update -qq && DEBIAN_FRONTEND=noninteractive $apt cmake ninja-build g++ pkgconf \
     libgtest-dev libglib2.0-dev libgdk-pixbuf-2.0-dev zlib1g-dev libpng-dev liblz4-dev \
     libbenchmark-dev shared-mime-info >/dev/null" \
  "cmake -S . -B build -G Ninja -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null &&
   cmake --build build --target ifquill-glycin-loader pixbufloader-best-shot >/dev/null &&
   cmake --install build --component glycin && cmake --install build --component desktop" \
  "cmake -S . -B build-tests -G Ninja >/dev/null && cmake --build build-tests \
     --target write-glycin-samples >/dev/null && mkdir -p /out/samples && build-tests/bin/write-glycin-samples /out/samples" \
  "DEBIAN_FRONTEND=noninteractive $apt python3-gi gir1.2-gly-1 loupe xvfb x11-apps imagemagick \
     dbus-daemon bubblewrap >/dev/null" \
  "glycin/tests/installed_glycin_test.sh /out/samples /out/run"
