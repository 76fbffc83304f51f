#!/usr/bin/env bash
# Installs the package as a user does, into a fresh virtual environment of
# Debian's Python that sees Debian's Pillow and pytest, and runs its tests
# there, away from the source tree so that only the installed package is
# imported.
#
#   python/tests/run.sh WORK_FOLDER [pytest arguments...]
set -euo pipefail
tests=$(cd "$(dirname "$0")" && pwd)
package=$(dirname "$tests")
work=$(realpath -m "$1")
shift
venv=$work/venv
rm -rf "$venv"
mkdir -p "$work"
/usr/bin/python3 -m venv --system-site-packages "$venv"
"$venv/bin/python" -m pip install --quiet --no-build-isolation --no-index "$package"
cd "$work"
PYTHONDONTWRITEBYTECODE=1 "$venv/bin/python" -m pytest -p no:cacheprovider "$tests" "$@"
