#!/usr/bin/env bash
# Sets up and builds everything, then runs every test: native tests and hosts through CTest, the page in a browser,
# then the native tests again built with the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

mkdir -p test-output
ctest --test-dir build --output-on-failure --timeout 900
bash scripts/test-page.sh
bash scripts/test-sanitized.sh
