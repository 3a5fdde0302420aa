#!/usr/bin/env bash
# Builds the control page and runs its browser tests in Debian's Chromium.
# Safe to run again and again; installs what is missing and nothing else.
# Screenshots and performance figures land in test-output/page/.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v chromium >/dev/null 2>&1 || ! command -v rsvg-convert >/dev/null 2>&1; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y chromium librsvg2-bin
fi

# Reinstall the npm packages only when they are missing or older than the lock file.
stamp=node_modules/.package-lock.json
if [ ! -d node_modules ] || [ ! -f "$stamp" ] || [ package-lock.json -nt "$stamp" ] || [ package.json -nt "$stamp" ]; then
  if [ -f package-lock.json ]; then npm ci --no-audit --no-fund; else npm install --no-audit --no-fund; fi
fi

node scripts/build-page.mjs
mkdir -p test-output/page

# One test file at a time: each drives its own browser, and the machine is small.
node --test --test-concurrency=1 tests/page/
