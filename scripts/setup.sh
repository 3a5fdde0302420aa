#!/usr/bin/env bash
# Installs what the build and the tests need (only what is missing) and builds the given targets, or
# everything when none is given: `bash scripts/setup.sh tindrel-render`.
# Safe to run again: each step does nothing when its work is already done.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/install-helpers.sh

packages=(
    # build
    juce-modules-source cmake ninja-build pkg-config g++ patch ccache libgtest-dev libbenchmark-dev
    libwebkit2gtk-4.1-dev libgtk-3-dev
    # hosts, display and sound for the demo and the tests
    jalv jackd2 xvfb x11-apps imagemagick sox espeak-ng
    # what the window test watches the screen with (X damage)
    libxdamage-dev
    # keys typed into a host's window by the editor's size test
    xdotool
    # an LV2 host of our own (lilv) and the Turtle validator (lv2_validate needs sordi)
    liblilv-dev lv2-dev sordi
    # the page's build and browser tests
    chromium librsvg2-bin
    # the Debian package and its checks
    dpkg-dev lintian
)
install_debian_packages "${packages[@]}"
install_npm_packages
node scripts/build-page.mjs

# A warning from the project's own code fails the build (JUCE's code is compiled quietly). The compiler cache
# keeps JUCE's objects across clean builds, other checkouts and the sanitizer build's configure runs; paths under
# the checkout are hashed relative to it, so a second checkout hits the same entries.
export CCACHE_BASEDIR="$PWD"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DYW_WARNINGS_AS_ERRORS=ON \
      -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
ninja -C build "$@"
