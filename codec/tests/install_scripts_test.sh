#!/usr/bin/env bash
# install.cmd and uninstall.cmd as the archive has them, run by Wine's cmd in
# a fresh 64-bit prefix: each DLL is registered by the regsvr32 of its width,
# for the user and for the machine, and uninstall.cmd leaves the registry as
# it was.
#   install_scripts_test.sh FOLDER PREFIX
set -euo pipefail
folder=$(realpath "$1")
export WINEPREFIX=$(realpath -m "$2")
export WINEARCH=win64
fail() {
  echo "install scripts test: $*" >&2
  exit 1
}
command -v wine >/dev/null || fail "wine is missing (tools/setup.sh installs it)"
source "$(dirname "$0")/../../tools/fresh-wine-prefix.sh"
export_registry() (cd "$work" && wine regedit /E "$1" >/dev/null 2>&1 && [ -s "$1" ])
run_script() (cd "$folder" && wine cmd /c "$@" </dev/null 2>&1 | tr -d '\r')
key='Software\Classes\CLSID\{267959F5-A274-476A-A04C-BA902EFC9F57}\InprocServer32'
server_of() {  # root, view
  wine reg query "$1\\$key" /ve "/reg:$2" 2>/dev/null | tr -d '\r' | grep -o 'ifquill-wic-x[0-9]*\.dll' || true
}

# Windows keeps a 32-bit view of the user's CLSID key apart from the
# 64-bit one; Wine 8 shares it, so there the second DLL's registration is
# what both views show.
shared_user_classes=no
probe='HKCU\Software\Classes\CLSID\{00000000-0000-0000-0000-00000000C0DE}'
wine reg add "$probe" /ve /d probe /f /reg:32 >/dev/null 2>&1
wine reg query "$probe" /reg:64 >/dev/null 2>&1 && shared_user_classes=yes
wine reg delete "$probe" /f /reg:32 >/dev/null 2>&1
wine reg delete 'HKCU\Software\Classes' /f >/dev/null 2>&1 || true

export_registry before.reg || fail "regedit exported nothing"
for scope in user machine; do
  root=HKCU
  [ $scope = machine ] && root=HKLM
  arguments=()
  [ $scope = machine ] && arguments=(machine)
  output=$(run_script install.cmd "${arguments[@]}")
  grep -q "is registered for" <<<"$output" || fail "install.cmd ${arguments[*]}: $output"
  expected64=ifquill-wic-x64.dll
  [ $scope = user ] && [ $shared_user_classes = yes ] && expected64=ifquill-wic-x86.dll
  [ "$(server_of $root 64)" = $expected64 ] ||
    fail "$scope: the 64-bit view's server is '$(server_of $root 64)'"
  [ "$(server_of $root 32)" = ifquill-wic-x86.dll ] ||
    fail "$scope: the 32-bit view's server is '$(server_of $root 32)'"
  other=HKLM
  [ $root = HKLM ] && other=HKCU
  [ -z "$(server_of $other 64)$(server_of $other 32)" ] || fail "$scope: registered under $other too"
  output=$(run_script uninstall.cmd "${arguments[@]}")
  grep -q "no longer registered" <<<"$output" || fail "uninstall.cmd ${arguments[*]}: $output"
  export_registry after.reg || fail "regedit exported nothing"
  cmp -s "$work/before.reg" "$work/after.reg" || fail "$scope: uninstall.cmd left the registry changed"
done
echo "install scripts test: both DLLs registered for the user and for the machine, and removed" \
  "(the user's 32-bit and 64-bit views shared: $shared_user_classes)"
