# Sourced by the tests that install into Wine: makes $WINEPREFIX anew, of
# $WINEARCH, with the folder $work beside it, empty, for the test's files;
# the prefix's wineserver stops when the test ends.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer
unset DISPLAY
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
wineboot --init >/dev/null 2>&1
wineserver --wait
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
work=$WINEPREFIX-work
rm -rf "$work"
mkdir -p "$work"
