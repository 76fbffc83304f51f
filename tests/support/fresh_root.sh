# Sourced by the tests that run in a clean Debian root, from the source
# tree's top: finds fresh-machine, and makes WORK/ifquill, a clone whose
# branch main is this commit, as fresh-machine clones branch main.
fresh_root_clone() {  # test's name, work folder
  local name=$1 work=$2
  fresh_machine=${FRESH_MACHINE:-../shared/tools/fresh-machine}
  [ -x "$fresh_machine" ] || fresh_machine=$(command -v fresh-machine) ||
    { echo "$name: fresh-machine is missing; set FRESH_MACHINE" >&2; exit 2; }
  git diff --quiet HEAD || echo "$name: uncommitted changes are not tried" >&2
  rm -rf "$work"
  mkdir -p "$work"
  git clone -q --no-checkout . "$work/ifquill"
  git -C "$work/ifquill" update-ref refs/heads/main "$(git rev-parse HEAD)"
}
