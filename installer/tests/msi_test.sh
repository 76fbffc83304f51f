#!/usr/bin/env bash
# A Windows Installer package under Wine, in a fresh prefix of its width: the
# codec's keys that the install writes are exactly those that the installed
# DLLs' DllRegisterServer writes; the files, the PATH entry and the entry
# for "Apps & features" are there, and the WIC viewer and the commands open a
# shot from the install folder and from the PATH; an older version installed
# first is replaced, leaving one entry; an older version over this one is
# refused with a message; removal leaves the registry as it was before, the
# PATH's entries included, and no file or folder; another program's handler
# for Explorer's thumbnails of .dat stays as it was.
#   msi_test.sh x64|x86 PACKAGE OLDER_PACKAGE TOOLS PREFIX [REFUSED_PACKAGE]
# TOOLS holds the codec's DLLs as the package has them, a shot.dat of 33 x 9
# with the score 7654321, and ifquill-wic-viewer-x86.exe (-x64.exe too for x64);
# REFUSED_PACKAGE, for x64, is the x86 package, which 64-bit Windows refuses.
set -euo pipefail
arch=$1
package=$(realpath "$2")
older=$(realpath "$3")
tools=$(realpath "$4")
export WINEPREFIX=$(realpath -m "$5")
refused=${6:+$(realpath "$6")}
fail() {
  echo "msi test ($arch): $*" >&2
  exit 1
}
# Debian's wine runs Wine's own programs at 32 bits: the 64-bit loader shows
# the 64-bit registry, with the 32-bit view under its Wow6432Node keys.
export WINEARCH=win32
wine=wine
if [ "$arch" = x64 ]; then
  export WINEARCH=win64
  wine=/usr/lib/wine/wine64
fi
folder='C:\Program Files\ifquill'  # the 64-bit one on x64
source "$(dirname "$0")/../../tools/fresh-wine-prefix.sh"
unix_folder=$(winepath -u "$folder" 2>/dev/null)
unix_folder=${unix_folder%/}

# The registry as lines "KEY<TAB>VALUE" (and "KEY" for each key), sorted,
# without what Wine changes by itself as it runs (its display devices and
# its count of services started); PATH is compared by its entries.
wine_noise='^\[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\(Control\\(Class|ServiceCurrent|Video)|Enum)'
wine_noise+='|"DriverDateData"=|\\Session Manager\\Environment\]	"[Pp][Aa][Tt][Hh]"='
# The installer's own records of what it installed.
bookkeeping='^\[HKEY_LOCAL_MACHINE\\Software\\(Classes\\Installer|Microsoft\\Windows\\CurrentVersion\\(Installer|Uninstall\\\{))'
registry() {  # file
  (cd "$work" && "$wine" regedit /E "$1.reg" >/dev/null 2>&1) || fail "regedit exported nothing"
  iconv -f UTF-16 -t UTF-8 "$work/$1.reg" | tr -d '\r' | awk '
    /\\$/ { sub(/\\$/, ""); sub(/^ +/, ""); held = held $0; next }
    { line = held $0; held = ""; sub(/^ +/, "", line) }
    line ~ /^\[/ { key = line; print key; next }
    line != "" && key != "" { print key "\t" line }' |
    grep -v -E "$wine_noise" |
    LC_ALL=C sort >"$work/$1.lines"
}
path_entries() {
  "$wine" reg query 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' /v Path 2>/dev/null |
    tr -d '\r' | sed -n 's/^ *Path *REG[A-Z_]* *//p' | tr ';' '\n' | grep -v '^$' || true
}
msiexec() {  # log name, arguments...
  local log=$1
  shift
  (cd "$work" && wine msiexec "$@" /qn /l*v "$log.log" >/dev/null 2>&1)
  local status=$?
  wineserver --wait
  return $status
}
# Wine writes the log in UTF-16 or in ASCII; its lines are ASCII.
log_text() { tr -d '\0\r' <"$work/$1.log"; }

registry before
path_entries >"$work/path-before"

# What DllRegisterServer writes for the DLLs in the install folder, each by
# the regsvr32 of its width; then the registry is as it was.
dlls=(ifquill-wic-x86.dll)
[ "$arch" = x64 ] && dlls=(ifquill-wic-x64.dll ifquill-wic-x86.dll)
mkdir -p "$unix_folder"
for dll in "${dlls[@]}"; do cp "$tools/$dll" "$unix_folder/"; done
regsvr32() {  # flags, dll
  local program='C:\windows\system32\regsvr32.exe'
  [ "$arch" = x64 ] && [ "$2" = ifquill-wic-x86.dll ] && program='C:\windows\syswow64\regsvr32.exe'
  wine "$program" /s $1 "$folder\\$2" >/dev/null 2>&1
}
for dll in "${dlls[@]}"; do regsvr32 "" "$dll" || fail "regsvr32 $dll failed"; done
registry registered
for dll in "${dlls[@]}"; do regsvr32 /u "$dll" || fail "regsvr32 /u $dll failed"; done
rm -rf "$unix_folder"
comm -13 "$work/before.lines" "$work/registered.lines" | grep -v -E "$bookkeeping" >"$work/dll-keys"
[ -s "$work/dll-keys" ] || fail "DllRegisterServer wrote nothing"

# The older version, then this one over it.
msiexec older /i "$(winepath -w "$older")" || { log_text older | tail -30; fail "the older package did not install"; }
msiexec install /i "$(winepath -w "$package")" || { log_text install | tail -30; fail "the package did not install"; }
registry installed
comm -13 "$work/before.lines" "$work/installed.lines" | grep -v -E "$bookkeeping" >"$work/msi-keys"
diff -u "$work/dll-keys" "$work/msi-keys" >"$work/keys.diff" ||
  fail "the package's keys differ from DllRegisterServer's:$(echo; cat "$work/keys.diff")"
comm -23 "$work/before.lines" "$work/installed.lines" >"$work/msi-removed"
[ ! -s "$work/msi-removed" ] || fail "the install changed or removed: $(cat "$work/msi-removed")"

# The files, in the 64-bit Program Files on x64.
listing=$(cd "$unix_folder" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
expected="LICENSE.txt ifquill-convert.exe ifquill-info.exe"
[ "$arch" = x64 ] && expected+=" ifquill-wic-x64.dll"
expected+=" ifquill-wic-x86.dll ifquill.html readme.txt susie/ifquill.sph susie/ifquill.spi "
[ "$listing" = "$expected" ] || fail "the install folder holds: $listing"

# One entry for "Apps & features", of this version.
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
entries=$("$wine" reg query "$uninstall" /s 2>/dev/null | tr -d '\r' | grep -c 'DisplayName.*REG_SZ *ifquill$' || true)
[ "$entries" = 1 ] || fail "$entries entries for ifquill under Uninstall"
version=$(msiinfo export "$package" Property | tr -d '\r' | sed -n 's/^ProductVersion\t//p')
entry=$("$wine" reg query "$uninstall" /s 2>/dev/null | tr -d '\r' | awk '/^HKEY/ { key = $0 } /DisplayName.*REG_SZ *ifquill$/ { print key }')
value_of() { "$wine" reg query "$entry" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_SZ *//p"; }
[ "$(value_of DisplayVersion)" = "$version" ] || fail "the entry's version is '$(value_of DisplayVersion)', not $version"
[ "$(value_of Publisher)" = "ifquill maintainers" ] || fail "the entry's publisher is '$(value_of Publisher)'"

# The install folder once on the PATH, after what was there.
diff <(cat "$work/path-before"; echo "$folder\\") <(path_entries) >/dev/null ||
  fail "PATH is $(path_entries | tr '\n' ';')"

# A shot through WIC, by the codec of each width, and the commands from the
# install folder and by their name alone, from another folder.
cp "$tools/shot.dat" "$work/shot.dat"
viewers=(ifquill-wic-viewer-x86.exe)
[ "$arch" = x64 ] && viewers+=(ifquill-wic-viewer-x64.exe)
for viewer in "${viewers[@]}"; do
  rm -f "$work/shot.dat.png"
  output=$(cd "$work" && wine "$tools/$viewer" shot.dat 2>&1 | tr -d '\r')
  grep -q 'ifquill Best-Shot Decoder, 33 x 9, Score 7654321' <<<"$output" && [ -s "$work/shot.dat.png" ] ||
    fail "$viewer: $output"
done
output=$(cd "$work" && wine "$folder\\ifquill-info.exe" shot.dat 2>&1 | tr -d '\r')
grep -q 7654321 <<<"$output" || fail "ifquill-info from the install folder: $output"
# Wine finds a program named alone on the Windows PATH.
output=$(cd "$work" && wine ifquill-info shot.dat 2>&1 && wine ifquill-convert --force shot.dat 2>&1 | tr -d '\r')
grep -q 7654321 <<<"$output" && [ -s "$work/shot.png" ] || fail "the commands by the PATH: $output"
rm -f "$work/shot.png" "$work/shot.dat.png"

# An older version over this one is refused, with the message, and changes
# nothing.
! msiexec downgrade /i "$(winepath -w "$older")" || fail "the older package installed over the newer"
# Wine logs no launch condition's message: the table holds it, and the log
# shows that the launch conditions refused the package.
refusal() {  # log, package, condition, message
  log_text "$1" | grep 'Action ended .*LaunchConditions. Return value 0' >/dev/null ||
    fail "$1: the launch conditions did not refuse it: $(log_text "$1" | tail -20)"
  msiinfo export "$2" LaunchCondition | tr -d '\r' | grep -F "$3"$'\t'"$4" >/dev/null ||
    fail "$1: no launch condition '$3' with the message '$4'"
}
log_text downgrade | grep 'WIX_DOWNGRADE_DETECTED = {' >/dev/null || fail "the downgrade was not detected"
refusal downgrade "$older" 'NOT WIX_DOWNGRADE_DETECTED' 'A newer version of ifquill is already installed'
registry refused
cmp -s "$work/installed.lines" "$work/refused.lines" || fail "the refused downgrade changed the registry"
if [ -n "$refused" ]; then
  ! msiexec refused /i "$(winepath -w "$refused")" || fail "the 32-bit package installed on 64-bit Windows"
  refusal refused "$refused" 'NOT VersionNT64' 'This package is for 32-bit Windows'
fi

msiexec remove /x "$(winepath -w "$package")" || { log_text remove | tail -30; fail "the package did not uninstall"; }
# Of its records, Windows Installer keeps the empty keys that hold them.
installer_keys='\[HKEY_LOCAL_MACHINE\\Software\\(Classes|Microsoft\\Windows\\CurrentVersion)\\Installer'
installer_keys+='(\\(Features|Products|UpgradeCodes|Components|UserData|S-1-5-18))*\]$'
unchanged_but_for_installer_keys() {  # before, after
  { comm -3 "$work/$1.lines" "$work/$2.lines" | grep -v -E "^	?$installer_keys" || true; } >"$work/$2.diff"
  [ ! -s "$work/$2.diff" ] || fail "removal left the registry changed:$(echo; cat "$work/$2.diff")"
}
registry removed
unchanged_but_for_installer_keys before removed
diff "$work/path-before" <(path_entries) >/dev/null || fail "removal left PATH as $(path_entries | tr '\n' ';')"
[ ! -e "$unix_folder" ] || fail "removal left $(find "$unix_folder" | tr '\n' ' ')"
[ -z "$(find "$WINEPREFIX/drive_c/windows/Installer" -type f 2>/dev/null)" ] ||
  fail "removal left the cached package"
# Another program's thumbnail handler for .dat stays as it was, through the
# install and the removal, while the preview handler is ours.
thumbnails='HKLM\Software\Classes\SystemFileAssociations\.dat\ShellEx\{E357FCCD-A995-4576-B01F-234630154E96}'
previews='HKLM\Software\Classes\SystemFileAssociations\.dat\ShellEx\{8895B1C6-B41F-4C1C-A562-0D564250836F}'
other='{0DD0C0DE-1234-4321-ABCD-0123456789AB}'
default_of() { "$wine" reg query "$1" /ve 2>/dev/null | tr -d '\r' | sed -n 's/^ *(Default) *REG_SZ *//p'; }
"$wine" reg add "$thumbnails" /ve /d "$other" /f >/dev/null 2>&1
registry other
msiexec other-install /i "$(winepath -w "$package")" || fail "the package did not install over another handler"
[ "$(default_of "$thumbnails")" = "$other" ] || fail "the install replaced another program's thumbnail handler"
[ "$(default_of "$previews")" = '{FFE2A43C-56B9-4BF5-9A79-CC6D4285608A}' ] || fail "no preview handler beside another's"
msiexec other-remove /x "$(winepath -w "$package")" || fail "the package did not uninstall"
registry other-removed
unchanged_but_for_installer_keys other other-removed

echo "msi test ($arch): installed over an older version, $(wc -l <"$work/msi-keys") registry lines as DllRegisterServer's," \
  "shots opened through WIC and by the PATH, the downgrade refused, removed without a trace," \
  "and another program's thumbnail handler kept"
