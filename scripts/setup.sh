#!/usr/bin/env bash
# Installs what the build and the tests need (only what is missing) and builds everything.
# Safe to run again: each step does nothing when its work is already done.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    # build
    juce-modules-source cmake ninja-build pkg-config g++ patch libgtest-dev libbenchmark-dev
    libwebkit2gtk-4.1-dev libgtk-3-dev
    # hosts, display and sound for the demo and the tests
    jalv jackd2 xvfb x11-apps imagemagick sox espeak-ng
    # an LV2 host of our own (lilv) and the Turtle validator (lv2_validate needs sordi)
    liblilv-dev lv2-dev sordi
    # the page's build and browser tests
    chromium librsvg2-bin
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
command -v node >/dev/null && command -v npm >/dev/null || missing+=(nodejs npm)

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The page's third-party files (front-end library, fonts) come from npm; reinstall only when the lock changed.
stamp=node_modules/.package-lock.json
if [ ! -f "$stamp" ] || [ package-lock.json -nt "$stamp" ] || [ package.json -nt "$stamp" ]; then
    npm ci --no-audit --no-fund
fi
node scripts/build-page.mjs

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C build
