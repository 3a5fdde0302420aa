#!/usr/bin/env bash
# Installs what building the plug-in and the demo need (only what is missing) and builds the given targets, or
# everything when none is given: `bash scripts/setup.sh tindrel-render`. With `--tests` first, the build also
# holds the tests and the benchmark (scripts/test.sh installs what those need before it calls this).
# Safe to run again: each step does nothing when its work is already done.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/install-helpers.sh

with_tests=OFF
if [ "${1:-}" = "--tests" ]; then
    with_tests=ON
    shift
fi

packages=(
    # the plug-in, its web view helper and the render tool
    juce-modules-source cmake ninja-build pkg-config g++ patch ccache
    libwebkit2gtk-4.1-dev libgtk-3-dev libxtst-dev
    # the demo and the page's own voice: a spoken phrase, resampled
    espeak-ng sox
    # the engine as a WebAssembly module for the page alone (juce_core includes the system's zlib header)
    emscripten zlib1g-dev
)
install_debian_packages "${packages[@]}"
install_npm_packages

# A warning from the project's own code fails the build (JUCE's code is compiled quietly). The compiler cache
# keeps JUCE's objects across clean builds, other checkouts and the sanitizer build's configure runs; paths under
# the checkout are hashed relative to it, so a second checkout hits the same entries.
export CCACHE_BASEDIR="$PWD"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DYW_WARNINGS_AS_ERRORS=ON -DBUILD_TESTING=$with_tests \
      -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
ninja -C build "$@"
