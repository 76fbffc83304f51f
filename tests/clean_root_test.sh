#!/usr/bin/env bash
# The Debian packages on a clean machine of each release, Debian 12 and
# Debian 13, made by fresh-machine from this commit: `apt-get build-dep ./`
# gives all the build needs and the release's packages build as release.sh
# builds them; the build packages are removed again, and
# `apt-get install ./*.deb` alone makes every front-end work, with no
# environment variable; the autopkgtests of the release's source package
# pass (on 13 with glycin and Loupe, and Gwenview on Qt 6); `apt-get purge`
# leaves no loader in gdk-pixbuf's cache and no image/x-best-shot in the
# MIME database. Then the README's
# "From source" commands build and install. Debian 13's root is entered in a
# mount namespace of its own (--namespace), where glycin's sandbox works.
# The roots download their packages, so this is a command of its own:
#
#   tests/clean_root_test.sh [12|13]   (both by default; FRESH_MACHINE names
#                                       the tool if it is not in ../shared/tools
#                                       or on the PATH)
set -euo pipefail
cd "$(dirname "$0")/.."
work=$PWD/build/clean-root
# shellcheck source=support/fresh_root.sh
. tests/support/fresh_root.sh
fresh_root_clone "clean root test" "$work"
step=tests/in_clean_root.sh
# Each release's root, at the same time.
declare -A root_options=([12]="--suite bookworm" [13]="--suite trixie --namespace")
releases=(12 13)
[ $# -eq 0 ] || releases=("$@")
runs=()
for release in "${releases[@]}"; do
  [ -n "${root_options[$release]:-}" ] || { echo "clean root test: no release $release" >&2; exit 2; }
  # shellcheck disable=SC2086
  "$fresh_machine" ${root_options[$release]} --timeout 2400 --lines 30 --out "$work/out-$release" \
    "$work/ifquill" "$step build" "$step install" "autopkgtest --no-built-binaries /out/debs/ifquill_*.dsc -- null" \
    "$step purge" "$step from-source" >"$work/debian-$release.log" 2>&1 &
  runs+=("$release:$!")
done
failed=()
for run in "${runs[@]}"; do
  release=${run%%:*}
  wait "${run#*:}" || failed+=("$release")
  echo "=== Debian $release"
  grep -v '^  |' "$work/debian-$release.log" | grep -E '^(==|fresh machine:|  \[)' || true
done
[ ${#failed[@]} -eq 0 ] ||
  { for release in "${failed[@]}"; do cat "$work/debian-$release.log"; done
    echo "clean root test: failed on Debian ${failed[*]}" >&2; exit 1; }
echo "clean root test: Debian ${releases[*]} passed"
