#!/usr/bin/env bash
# The glycin loader from source in a clean Debian 13 root, made by
# fresh-machine from this commit: built, installed with
# `cmake --install --component glycin` (and the MIME type with the desktop
# component) under /usr as docs/linux-desktop.md says, with a desktop's
# update-desktop-database, whose cache of entries by type gio reads, then
# installed_glycin_test.sh in glycin and Loupe.
# The root downloads its packages, so this is a command of its own:
#
#   glycin/tests/trixie_root_test.sh   (FRESH_MACHINE names the tool if it is
#                                       not in ../shared/tools or on the PATH)
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$PWD/build/glycin-trixie
# shellcheck source=../../tests/support/fresh_root.sh
. tests/support/fresh_root.sh
fresh_root_clone "glycin root test" "$work"
apt="apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends"
"$fresh_machine" --suite trixie --namespace --timeout 1800 --lines 40 --out "$work/out" \
  "$work/ifquill" \
  "apt-get update -qq && DEBIAN_FRONTEND=noninteractive $apt cmake g++ make pkg-config \
     zlib1g-dev libgdk-pixbuf-2.0-dev desktop-file-utils >/dev/null" \
  "cmake -S . -B build/desktop -DBUILD_TESTING=OFF -DIFQUILL_BENCH_COMPARE=OFF >/dev/null &&
   cmake --build build/desktop --target pixbufloader-best-shot ifquill-glycin-loader >/dev/null &&
   cmake --install build/desktop --component desktop --prefix /usr &&
   cmake --install build/desktop --component glycin --prefix /usr" \
  "DEBIAN_FRONTEND=noninteractive $apt python3-gi gir1.2-gly-1 loupe xvfb x11-apps imagemagick \
     dbus-daemon bubblewrap libglib2.0-bin >/dev/null" \
  "glycin/tests/installed_glycin_test.sh /out/run"
