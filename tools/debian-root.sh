#!/usr/bin/env bash
# Runs a command as root in a clean root of a Debian release, made with
# debootstrap from the host's own Debian mirror and apt sources (with the
# release's name in place of the host's), in a mount namespace of its own so
# that nothing stays mounted. The base root of each release is kept, as a
# tarball, for a day; each run starts from a fresh copy of it, which is
# deleted afterwards.
#
#   tools/debian-root.sh SUITE DIRECTORY COMMAND...
#
# DIRECTORY (made if missing) is bound at /work in the root, and COMMAND runs
# there. IFQUILL_ROOTS names the folder of the base roots (default:
# build/debian-roots beside this script's tree). Needs root, debootstrap,
# zstd and unshare.
set -euo pipefail
suite=$1
work=$(realpath -m "$2")
shift 2
roots=$(realpath -m "${IFQUILL_ROOTS:-$(dirname "$0")/../build/debian-roots}")
fail() { echo "debian root: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "a root of $suite needs root"
command -v debootstrap >/dev/null || fail "debootstrap is missing (tools/setup.sh installs it)"

# The host's Debian sources, with the suite's name in place of the host's:
# deb822 stanzas and one-line entries whose suites are the host's release
# and its -updates and -security; others (third parties) are left out.
host=$(. /etc/os-release && echo "$VERSION_CODENAME")
sources() {
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -e "$file" ] || continue
    awk -v host="$host" 'BEGIN { RS = ""; ORS = "\n\n" }
      $0 ~ "(^|\n)Suites:[^\n]*[ \t]" host "([ \t-]|\n|$)" { print }' "$file"
  done
  [ ! -e /etc/apt/sources.list ] ||
    awk -v host="$host" '$1 ~ /^deb/ && $3 ~ "^" host "(-|$)"' /etc/apt/sources.list
}
host_sources=$(sources)
mirror=$(awk -v host="$host" 'BEGIN { RS = "" } $0 ~ "Suites:[^\n]*[ \t]" host "([ \t]|\n|$)" {
           for (i = 1; i <= NF; i++) if ($i == "URIs:") { print $(i + 1); exit } }' <<<"$host_sources")
[ -n "$mirror" ] ||
  mirror=$(awk -v host="$host" '$1 == "deb" && $3 == host { print $2; exit }' <<<"$host_sources")
[ -n "$mirror" ] || fail "no Debian mirror of $host in the host's apt sources"

base=$roots/$suite-$(date -u +%F).tar.zst
mkdir -p "$roots" "$work"
(
  flock 9
  [ -s "$base" ] && exit 0
  rm -f "$roots/$suite"-*.tar.zst
  staging=$(mktemp -d "$roots/.$suite.XXXXXX")
  trap 'rm -rf "$staging"' EXIT
  debootstrap --variant=minbase --include=build-essential,ca-certificates "$suite" "$staging/root" "$mirror" \
    >"$roots/$suite.debootstrap.log" 2>&1 ||
    { tail -20 "$roots/$suite.debootstrap.log"; fail "debootstrap of $suite failed"; }
  rm -f "$staging/root/etc/apt/sources.list"
  sed -E "/^(Suites:|deb)/s/\\b$host\\b/$suite/g" <<<"$host_sources" \
    >"$staging/root/etc/apt/sources.list.d/debian.sources.tmp"
  if grep -q '^Types:' "$staging/root/etc/apt/sources.list.d/debian.sources.tmp"; then
    mv "$staging/root/etc/apt/sources.list.d/debian.sources.tmp" "$staging/root/etc/apt/sources.list.d/debian.sources"
  else
    mv "$staging/root/etc/apt/sources.list.d/debian.sources.tmp" "$staging/root/etc/apt/sources.list"
  fi
  # Services that a package's scripts would start stay down, as on a builder.
  printf '#!/bin/sh\nexit 101\n' >"$staging/root/usr/sbin/policy-rc.d"
  chmod 755 "$staging/root/usr/sbin/policy-rc.d"
  rm -rf "$staging/root/var/lib/apt/lists/"* "$staging/root/var/cache/apt/archives/"*.deb
  tar -C "$staging/root" --zstd -cf "$base.tmp" .
  mv "$base.tmp" "$base"
) 9>"$roots/.$suite.lock"

root=$(mktemp -d "$roots/.$suite-run.XXXXXX")
mounts=("$root/work" "$root/dev" "$root/proc")
# Removes the root only when nothing is mounted in it any more: the work
# folder is bound there, on the same file system.
remove_root() {
  local mount
  for mount in "${mounts[@]}"; do mountpoint -q "$mount" && return 1; done
  rm -rf --one-file-system "$root"
}
trap remove_root EXIT
tar -C "$root" --zstd -xf "$base"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/work"
# shellcheck disable=SC2016  # expanded by the inner shell
enter='root=$1 work=$2
  shift 2
  mount -t proc proc "$root/proc" &&
  mount --rbind /dev "$root/dev" &&
  mount -t tmpfs tmpfs "$root/dev/shm" &&
  mount --bind "$work" "$root/work" &&
  exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    ${IFQUILL_JOBS:+IFQUILL_JOBS=$IFQUILL_JOBS} sh -c "cd /work && exec \"\$@\"" sh "$@"'
if unshare --mount --propagation private true 2>/dev/null; then
  # The mounts live in the namespace alone and go with it.
  unshare --mount --propagation private -- sh -c "$enter" sh "$root" "$work" "$@"
else
  # Inside a chroot there is no root mount to make private: the mounts are
  # made here and taken down however the command ends.
  trap 'umount -R "${mounts[@]}" 2>/dev/null; remove_root' EXIT
  sh -c "$enter" sh "$root" "$work" "$@"
fi
