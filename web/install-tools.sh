#!/usr/bin/env bash
# Installs the page's build and test tools from web/package-lock.json into
# web/node_modules, when they are not there yet. Builds that run at once
# take turns.
set -euo pipefail
cd "$(dirname "$0")"
exec 9>.install-tools.lock
flock 9
if ! cmp -s package-lock.json node_modules/.package-lock.json.installed; then
  # puppeteer-core drives the system's Chromium; nothing may fetch a browser.
  PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null
  cp package-lock.json node_modules/.package-lock.json.installed
fi
