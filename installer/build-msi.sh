#!/usr/bin/env bash
# Builds a Windows Installer package with wixl from ifquill.wxs, then adds
# with msibuild what wixl 0.101 cannot write: binary registry values, the
# conditions on Explorer's handlers with the searches they test, the PATH
# entry, and a package code that is not random. The same files give the same
# bytes: the package code is a hash of what goes into the package, and the
# times are SOURCE_DATE_EPOCH.
#
#   installer/build-msi.sh x64|x86 STAGE VERSION OUTPUT.msi
# STAGE holds the files as the zip has them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 4 ] || { echo "usage: installer/build-msi.sh x64|x86 STAGE VERSION OUTPUT.msi" >&2; exit 2; }
arch=$1
stage=$(realpath "$2")
version=$3
output=$(realpath -m "$4")
epoch=${SOURCE_DATE_EPOCH:-315532800}
fail() { echo "build-msi: $*" >&2; exit 1; }

# A GUID made from a hash of its standard input.
guid() {
  local h
  h=$(sha256sum | cut -c1-32 | tr a-f A-F)
  echo "${h:0:8}-${h:8:4}-4${h:13:3}-8${h:17:3}-${h:20:12}"
}
case $arch in
  # Explorer is of the system's width: 64-bit on 64-bit Windows.
  x64) program_files=ProgramFiles64Folder explorer_win64=yes ;;
  x86) program_files=ProgramFilesFolder explorer_win64=no ;;
  *) fail "no such architecture: $arch" ;;
esac
# Each version is a product of its own, so that a newer one replaces it.
product_code=$(printf 'ifquill %s %s\n' "$version" "$arch" | guid)
package_code=$({
  printf '%s %s\n' "$arch" "$version"
  cat "$0" "$here/ifquill.wxs" "$here/codec-keys.wxi"
  (cd "$stage" && find . -type f | LC_ALL=C sort | xargs -d '\n' sha256sum)
} | guid)

mkdir -p "$(dirname "$output")"
rm -f "$output"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# wixl reads the summary's times from the clock, and the files from the
# working folder.
(cd "$stage" && TZ=UTC faketime -f "@$(date -u -d "@$epoch" '+%F %T')" \
  wixl -a "$arch" -D Arch="$arch" -D Version="$version" -D ProductCode="$product_code" \
    -D ProgramFiles="$program_files" -D ExplorerWin64="$explorer_win64" \
    -o "$output" "$here/ifquill.wxs") >"$log" 2>&1 || { cat "$log" >&2; fail "wixl failed"; }
[ ! -s "$log" ] || { cat "$log" >&2; fail "wixl warned"; }

queries=()
# The values that the source calls binary, which wixl writes as text: "#x"
# makes them binary.
binary=$(sed -n 's/.*<RegistryValue Name="\([^"]*\)" Type="binary" Value="\([0-9A-Fa-f]*\)".*/\1 \2/p' \
  "$here/codec-keys.wxi")
[ -n "$binary" ] || fail "no binary value found in codec-keys.wxi"
while read -r name value; do
  queries+=("UPDATE \`Registry\` SET \`Value\` = '#x$value' WHERE \`Name\` = '$name' AND \`Value\` = '$value'")
done <<<"$binary"

# Explorer's handlers for .dat are set only where none is, or ours is (as
# in an upgrade), so that another program's stay; a component not installed
# is not removed either. Each search reads the default value of the
# component's key in Explorer's view (type 2, raw; 16 for the 64-bit view).
locator_type=2
[ "$explorer_win64" = yes ] && locator_type=18
for handler in "ThumbnailHandler THUMBNAILHANDLER" "PreviewHandler PREVIEWHANDLER"; do
  read -r component property <<<"$handler"
  # The component's one value: its root, key and value.
  IFS=$'\t' read -r root key ours < <(msiinfo export "$output" Registry | tr -d '\r' |
    awk -F'\t' -v c="$component" -v OFS='\t' '$6 == c && $4 == "" { print $2, $3, $5 }')
  [ -n "${ours:-}" ] || fail "no registry value for $component"
  queries+=("INSERT INTO \`RegLocator\` (\`Signature_\`, \`Root\`, \`Key\`, \`Type\`) VALUES ('${component}Search', $root, '$key', $locator_type)"
    "INSERT INTO \`AppSearch\` (\`Property\`, \`Signature_\`) VALUES ('$property', '${component}Search')"
    "UPDATE \`Component\` SET \`Condition\` = 'NOT $property OR $property ~= \"$ours\"' WHERE \`Component\` = '$component'")
done
for sequence in InstallExecuteSequence InstallUISequence; do
  queries+=("INSERT INTO \`$sequence\` (\`Action\`, \`Sequence\`) VALUES ('AppSearch', 50)")
done

# The install folder at the end of the system PATH ("=": set, "-": taken
# out again on removal, "*": the system's), with the commands' component.
queries+=("CREATE TABLE \`Environment\` (\`Environment\` CHAR(72) NOT NULL, \`Name\` CHAR(255) NOT NULL LOCALIZABLE, \`Value\` CHAR(255) LOCALIZABLE, \`Component_\` CHAR(72) NOT NULL PRIMARY KEY \`Environment\`)"
  "INSERT INTO \`Environment\` (\`Environment\`, \`Name\`, \`Value\`, \`Component_\`) VALUES ('Path', '=-*Path', '[~];[INSTALLDIR]', 'Info')"
  "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)"
  "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)")

arguments=()
for query in "${queries[@]}"; do arguments+=(-q "$query"); done
msibuild "$output" "${arguments[@]}" || fail "msibuild could not change the tables"
while read -r name value; do
  ! msiinfo export "$output" Registry | tr -d '\r' | awk -F'\t' '{ print $4, $5 }' | grep -xF "$name $value" >/dev/null ||
    fail "the value $name is still text"
done <<<"$binary"
summary() { msiinfo suminfo "$output" | sed -n "s/^$1: //p"; }
msibuild "$output" -s "$(summary Subject)" "$(summary Author)" "$(summary Template)" "{$package_code}" ||
  fail "msibuild could not set the package code"
