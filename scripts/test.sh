#!/usr/bin/env bash
# Sets up and builds everything, then runs every test: native tests and hosts through CTest, the page in a browser,
# then the native tests again built with the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/install-helpers.sh

# What the tests and the benchmark need beyond the build (scripts/setup.sh installs that).
test_packages=(
    libgtest-dev libbenchmark-dev
    # hosts, a virtual display, screenshots and sound
    jalv jackd2 xvfb x11-apps imagemagick
    # a DAW the host tests play the LV2 in
    qtractor
    # what the window test watches the screen with (X damage)
    libxdamage-dev
    # keys typed into a host's window by the editor's size and keys tests, and the window manager the keys test
    # runs jalv under
    xdotool openbox
    # an LV2 host of our own (lilv) and the Turtle validator (lv2_validate needs sordi)
    liblilv-dev lv2-dev sordi
    # a DAW run headless (ardour7-lua) where the host's own behaviour matters: its preset loading
    ardour
    # the page's browser tests
    chromium librsvg2-bin
    # the Debian package and its checks
    dpkg-dev lintian
    # the page's motion measured in a WebKitGTK view (bench/page), and the editor tests' screenshots (GDK)
    python3-gi gir1.2-webkit2-4.1 gir1.2-gtk-3.0
    # the accessibility test reads the hosts' accessible trees the way a screen reader does, on a bus of its own
    at-spi2-core python3-pyatspi dbus
)
# Each stage's wall time, printed as it ends and again together at the end.
timings=()
stage() {
    local name=$1 start=$SECONDS
    shift
    "$@"
    timings+=("$(printf '%-34s %5d s' "$name" $((SECONDS - start)))")
    echo "${timings[-1]}"
}

stage "test packages" install_debian_packages "${test_packages[@]}"
stage "build (set-up, then everything)" bash scripts/setup.sh --tests

mkdir -p test-output
# Two at a time: the tests that show windows or run hosts are marked to run alone, the rest share the two cores.
stage "native and host tests" ctest --test-dir build --output-on-failure --timeout 900 -j2
stage "page tests" bash scripts/test-page.sh
stage "sanitizer build and tests" bash scripts/test-sanitized.sh
printf '%s\n' "stage times:" "${timings[@]}"
