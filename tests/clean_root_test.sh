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
fresh_machine=${FRESH_MACHINE:-../shared/tools/fresh-machine}
[ -x "$fresh_machine" ] || fresh_machine=$(command -v fresh-machine) ||
  { echo "clean root test: fresh-machine is missing; set FRESH_MACHINE" >&2; exit 2; }
git diff --quiet HEAD || echo "clean root test: uncommitted changes are not tried" >&2
rm -rf "$work"
mkdir -p "$work"
# fresh-machine clones the branch main of a repository: this commit, as main.
git clone -q --no-checkout . "$work/ifquill"
git -C "$work/ifquill" update-ref refs/heads/main "$(git rev-parse HEAD)"
step=tests/in_clean_root.sh
"$fresh_machine" --timeout 2400 --out "$work/out" "$work/ifquill" "$step build" "$step install" \
  "autopkgtest --no-built-binaries . -- null" "$step purge"
