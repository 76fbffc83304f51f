#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine, once.
# Safe to run again: it only acts when something is missing.
set -euo pipefail

packages=(cmake ninja-build g++ g++-mingw-w64-i686 googletest libgtest-dev
          clang libclang-rt-dev wine wine32:i386 zlib1g-dev liblz4-dev
          libbenchmark-dev g++-multilib valgrind)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages: ${missing[*]}; run this as root to install them" >&2
  exit 1
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
