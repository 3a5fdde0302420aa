#!/usr/bin/env bash
# Measures the CPU that an open, idle editor costs: jalv.gtk3 runs the LV2 on a JACK server with the
# dummy driver (so audio runs), the editor shows the page, and the web view processes are sampled.
#   xvfb-run -a -s "-screen 0 1280x1024x24" bash tests/editor/measure-editor-cpu.sh <LV2 bundle> <URI> [seconds]
set -euo pipefail
source "$(dirname "$0")/../support/webview-helper.sh"
bundle="$1"; uri="$2"; seconds="${3:-10}"
out="$(mktemp -d)"

source "$(dirname "$0")/../support/jack-session.sh"
trap 'cleanup; rm -rf "$out"' EXIT
mkfifo "$out/stdin"
sleep 3600 >"$out/stdin" & pids+=($!)
jalv.gtk3 -n tindrel "$uri" <"$out/stdin" >/dev/null 2>&1 & pids+=($!)
jalv_pid=$!

helper=$(find_webview_helper "$jalv_pid")
[ -n "$helper" ] || { echo "no web view helper"; exit 1; }
sleep 8   # past the page's start-up

descendants() { local p; for p in $(pgrep -P "$1" || true); do echo "$p"; descendants "$p"; done; }
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }

processes=("$jalv_pid" "$helper" $(descendants "$helper"))
declare -A before
for p in "${processes[@]}"; do before[$p]=$(ticks "$p"); done
sleep "$seconds"
hz=$(getconf CLK_TCK)
total=0
for p in "${processes[@]}"; do
    used=$(( $(ticks "$p") - before[$p] ))
    [ "$p" != "$jalv_pid" ] && total=$((total + used))
    printf "%-28s %6.1f %% of one core\n" "$(cat /proc/$p/comm 2>/dev/null || echo gone)" "$(echo "100 * $used / $hz / $seconds" | bc -l)"
done
printf "%-28s %6.1f %% of one core\n" "web view, all processes" "$(echo "100 * $total / $hz / $seconds" | bc -l)"
