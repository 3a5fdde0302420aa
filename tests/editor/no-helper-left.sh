#!/usr/bin/env bash
# Runs a program that opens editors, then checks that no web view helper started from beside it is left once
# it has exited (the helper beside the program is the one its editors start).
#   no-helper-left.sh <program> [arguments]
set -uo pipefail
helper="$(cd "$(dirname "$1")" && pwd)/ywtindrel-webview"
"$@"
status=$?
for _ in $(seq 50); do
    pgrep -f "^$helper" >/dev/null || exit "$status"
    sleep 0.1
done
echo "a web view helper outlived the program: $(pgrep -af "^$helper")"
exit 1
