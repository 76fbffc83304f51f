#!/usr/bin/env bash
# Makes the release commit: VERSION, and debian/changelog's entry for it
# dated now, committed with that same date, which the Debian packages take
# for every file's time (release.sh checks that the two agree). Run again
# for a version that already has the top entry, it dates that entry anew.
#
#   tools/release-version.sh VERSION [CHANGE...]
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: tools/release-version.sh VERSION [CHANGE...]" >&2; exit 2; }
version=$1
shift
date=$(date -R)
maintainer=$(dpkg-parsechangelog -SMaintainer)
if [ "$(dpkg-parsechangelog -SVersion)" = "$version" ]; then
  sed -i "0,/^ -- .*  .*/s//$(printf ' -- %s  %s' "$maintainer" "$date" | sed 's/[&/\]/\\&/g')/" debian/changelog
else
  [ $# -ge 1 ] || { echo "release-version: say what changed in $version" >&2; exit 2; }
  {
    printf 'ifquill (%s) unstable; urgency=medium\n\n' "$version"
    for change in "$@"; do printf '%s\n' "$change" | fold -s -w 74 | sed '1s/^/  * /; 1!s/^/    /; s/ *$//'; done
    printf '\n -- %s  %s\n\n' "$maintainer" "$date"
    cat debian/changelog
  } >debian/changelog.new
  mv debian/changelog.new debian/changelog
fi
echo "$version" >VERSION
git add VERSION debian/changelog
GIT_COMMITTER_DATE=$date git commit -q --date="$date" -m "Release $version"
echo "release-version: $version, dated $date"
