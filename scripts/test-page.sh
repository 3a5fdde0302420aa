#!/usr/bin/env bash
# Builds the control page and runs its browser tests in Debian's Chromium.
# Safe to run again and again; installs what is missing and nothing else.
# Screenshots and performance figures land in test-output/page/.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/install-helpers.sh
# WebKitGTK under a virtual display: the page alone playing its engine there too (tests/page/webkit-player.py)
install_debian_packages chromium librsvg2-bin xvfb python3-gi gir1.2-webkit2-4.1
install_npm_packages

# The page is built with the parameters file the plug-in's build writes from its manifest and the engine and
# voice the page alone plays (the build folder is there: the tests also run the render tool from it).
ninja -C build tindrel-parameters tindrel-page-player
node scripts/build-page.mjs
mkdir -p test-output/page

# One test file at a time: each drives its own browser, and the machine is small.
node --test --test-concurrency=1 tests/page/
