#!/usr/bin/env bash
# Measures what the open editor costs. First the page's first contentful paint, over several openings
# of the editor in a window (editor-first-paint); then jalv.gtk3 runs the LV2 on a JACK server with the
# dummy driver and shows the editor, and the helper and each of WebKit's processes are sampled in two
# states: silence with the transport stopped (nothing on the page moves), then JACK's metronome clicking
# into the plug-in with the transport rolling (scope, meter and running step move); then both again, the other way
# round, with the host's window hidden, as a host hides a plug-in window it closes. A screenshot of each visible
# state is saved in test-output/measure-editor/, to compare the page's look before and after a change.
#   taskset -c 0 xvfb-run -a -s "-screen 0 1280x1024x24" bash bench/editor/measure-editor-cpu.sh \
#       <LV2 bundle> <URI> [seconds per state] [editor-first-paint program]
set -euo pipefail
source "$(dirname "$0")/../../tests/support/webview-helper.sh"
bundle="$1"; uri="$2"; seconds="${3:-10}"; first_paint="${4:-}"
out="$(mktemp -d)"
shots="$(cd "$(dirname "$0")/../.." && pwd)/test-output/measure-editor"
mkdir -p "$shots"

if [ -n "$first_paint" ]; then
    echo "== editor opened in a window, page's first contentful paint"
    "$first_paint" 3
fi

source "$(dirname "$0")/../../tests/support/jack-session.sh"
trap 'cleanup; rm -rf "$out"' EXIT
mkfifo "$out/stdin" "$out/transport"
sleep 3600 >"$out/stdin" & pids+=($!)
sleep 3600 >"$out/transport" & pids+=($!)
jack_transport <"$out/transport" >/dev/null 2>&1 & pids+=($!)
exec 3>"$out/transport"
jalv.gtk3 -n tindrel "$uri" <"$out/stdin" >/dev/null 2>&1 & pids+=($!)
jalv_pid=$!

helper=$(find_webview_helper "$jalv_pid")
[ -n "$helper" ] || { echo "no web view helper"; exit 1; }
sleep 8   # past the page's start-up

descendants() { local p; for p in $(pgrep -P "$1" || true); do echo "$p"; descendants "$p"; done; }
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
name() { basename "$(tr '\0' '\n' <"/proc/$1/cmdline" 2>/dev/null | head -1)" 2>/dev/null || echo gone; }
# Resident and proportional set size in MB (proportional shares pages among the processes that map them).
memory() { awk '/^Rss:/{r=$2} /^Pss:/{p=$2} END { printf "%d %d", r/1024, p/1024 }' "/proc/$1/smaps_rollup" 2>/dev/null || echo "0 0"; }

measure() {
    local processes=("$helper" $(descendants "$helper")) p used total=0 rss pss rss_total=0 pss_total=0
    local -A before
    for p in "$jalv_pid" "${processes[@]}"; do before[$p]=$(ticks "$p"); done
    sleep "$seconds"
    local hz; hz=$(getconf CLK_TCK)
    printf "%-24s %8s %8s %8s\n" process "CPU %" "RSS MB" "PSS MB"
    for p in "${processes[@]}"; do
        used=$(( $(ticks "$p") - before[$p] ))
        total=$((total + used))
        read -r rss pss <<<"$(memory "$p")"
        rss_total=$((rss_total + rss)); pss_total=$((pss_total + pss))
        printf "%-24s %8.1f %8d %8d\n" "$(name "$p")" "$(echo "100 * $used / $hz / $seconds" | bc -l)" "$rss" "$pss"
    done
    printf "%-24s %8.1f %8d %8d\n" "web view, all processes" "$(echo "100 * $total / $hz / $seconds" | bc -l)" "$rss_total" "$pss_total"
    used=$(( $(ticks "$jalv_pid") - before[$jalv_pid] ))
    printf "%-24s %8.1f   (the host itself, not counted above)\n" "jalv.gtk3" "$(echo "100 * $used / $hz / $seconds" | bc -l)"
}

screenshot() { xwd -root -silent | /usr/bin/convert xwd:- "$shots/$1.png" && echo "screenshot: $shots/$1.png"; }

echo "== silence in, transport stopped, ${seconds} s"
measure
screenshot silence-stopped

# Clicks at 124 bpm into every input of the plug-in, and the transport rolling.
jack_metro -n clicks -b 124 -f 880 -A 0.5 -D 40 >/dev/null 2>&1 & pids+=($!)
metro_pid=$!
for _ in $(seq 100); do jack_lsp 2>/dev/null | grep -q '^clicks:' && break; sleep 0.1; done
for port in $(jack_lsp -p | awk '/^tindrel:/{port=$1} /input/{if (port) print port} /^[^ \t]/{if ($1 !~ /^tindrel:/) port=""}'); do
    jack_connect clicks:124_bpm "$port"
done
echo play >&3
sleep 2

echo "== clicks in at 124 bpm, transport rolling, default preset, ${seconds} s"
measure
screenshot clicks-rolling

# The host hides its window, the editor still open in it.
for window in $(xdotool search --onlyvisible --class jalv.gtk3); do xdotool windowunmap "$window"; done
sleep 2
echo "== host's window hidden, clicks in at 124 bpm, transport rolling, ${seconds} s"
measure

echo stop >&3
kill "$metro_pid"
sleep 6   # past the reverb's tail
echo "== host's window hidden, silence in, transport stopped, ${seconds} s"
measure
