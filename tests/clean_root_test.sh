#!/usr/bin/env bash
# The Debian packages on a clean Debian 12 machine, made by fresh-machine from
# this commit: `apt-get build-dep ./` gives all the build needs and the
# packages build; the build packages are removed again, and
# `apt-get install ./*.deb` alone makes every front-end work, with no
# environment variable; the autopkgtests pass; `apt-get purge` leaves no
# loader in gdk-pixbuf's cache and no image/x-best-shot in the MIME database.
# The root downloads its packages, so this is a command of its own:
#
#   tests/clean_root_test.sh       (FRESH_MACHINE names the tool if it is not
#                                   in ../shared/tools or on the PATH)
set -euo pipefail
cd "$(dirname "$0")/.."
work=$PWD/build/clean-root
# shellcheck source=support/fresh_root.sh
. tests/support/fresh_root.sh
fresh_root_clone "clean root test" "$work"
step=tests/in_clean_root.sh
"$fresh_machine" --timeout 2400 --out "$work/out" "$work/ifquill" "$step build" "$step install" \
  "autopkgtest --no-built-binaries . -- null" "$step purge"
