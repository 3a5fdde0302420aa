#!/usr/bin/env bash
# Builds the native tests, the plug-in formats, the web view helper and the render tool with AddressSanitizer
# and UndefinedBehaviorSanitizer in build-sanitized/, and runs every CTest test there; any sanitizer report
# fails the run. Expects what scripts/setup.sh installs (scripts/test.sh runs both).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-sanitized

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="$PWD"
    # Debug information names the folder it was compiled in, so the cache would key on it; written relative to
    # the checkout instead, a second checkout finds the same entries.
    export CCACHE_NOHASHDIR=1
fi
# Lightly optimised, with line tables only: the reports' stacks name every function, file and line, and JUCE's
# modules compile in little more than half the time that -O2 with full debug information takes (measured on
# juce_gui_basics: 152 s against 270 s), which is most of this stage on a fresh machine. -O1 is also what the
# sanitizers' own documentation recommends.
light="-O1 -g1 -DNDEBUG -fdebug-prefix-map=$PWD=."
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYW_SANITIZERS=ON -DYW_WARNINGS_AS_ERRORS=ON \
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$light" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$light" "${launcher[@]}" >/dev/null
ninja -C "$build"

reports="$PWD/$build/test-output/sanitizers"
rm -rf "$reports"; mkdir -p "$reports"
source tests/sanitizers/environment.sh
# Under the sanitizers a fuzzed block costs about twenty times what it does in the normal build, which runs the
# full count; a share of it here still covers every kind of damage the generator makes.
export YW_STATE_FUZZ_BLOCKS=2000

status=0
# Tests labelled not-sanitized cannot run meaningfully here; each label says why where it is set.
ctest --test-dir "$build" --output-on-failure --timeout 900 -j2 --label-exclude not-sanitized || status=$?

# LeakSanitizer warns when a thread of the exiting process could not be stopped for the leak check (it was
# ending at that moment). The check still runs and any leak it finds is reported as an error in the same file, so
# a file holding only that warning is shown but is not a fault.
benign='^==[0-9]+==Running thread [0-9]+ was not suspended\. False leaks are possible\.$'
for report in "$reports"/*; do
    [ -e "$report" ] || continue
    if grep -qvE "$benign" "$report"; then
        echo "sanitizer report: $report"; cat "$report"
        status=1
    else
        echo "sanitizer warning only, not a fault: $report"; cat "$report"
    fi
done
exit "$status"
