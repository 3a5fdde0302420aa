#!/usr/bin/env bash
# Runs the LV2 in jalv on a JACK server with the dummy driver, feeds it clicks and records what comes out.
set -euo pipefail
bundle="$1"; uri="$2"; out="$3"
rm -f "$out/recorded.wav"
source "$(dirname "$0")/../support/jack-session.sh"

# jalv quits when its standard input closes, so a pipe held open by this script feeds it.
rm -f "$out/stdin"; mkfifo "$out/stdin"
LD_PRELOAD="${YW_HOST_PRELOAD:-}" jalv -n tindrel -x "$uri" <"$out/stdin" >"$out/jalv.log" 2>&1 & pids+=($!)
exec 3>"$out/stdin"
jack_metro -n clicks -b 124 -f 880 -A 0.5 -D 40 >/dev/null 2>&1 & pids+=($!)

for _ in $(seq 100); do
    jack_lsp 2>/dev/null | grep -q '^tindrel:' && jack_lsp 2>/dev/null | grep -q '^clicks:' && break
    sleep 0.1
done
jack_lsp > "$out/ports.txt"
inputs=($(jack_lsp -p | awk '/^tindrel:/{port=$1} /input/{if (port) print port} /^[^ \t]/{if ($1 !~ /^tindrel:/) port=""}'))
outputs=($(jack_lsp -p | awk '/^tindrel:/{port=$1} /output/{if (port) print port} /^[^ \t]/{if ($1 !~ /^tindrel:/) port=""}'))
echo "plug-in inputs: ${inputs[*]:-none}, outputs: ${outputs[*]:-none}"
[ "${#inputs[@]}" -ge 1 ] && [ "${#outputs[@]}" -ge 1 ] || { echo "jalv did not expose the plug-in's audio ports"; cat "$out/jalv.log"; exit 1; }

for port in "${inputs[@]}"; do jack_connect clicks:124_bpm "$port"; done
# Three seconds of audio take three seconds of the server's clock. On a heavily loaded machine jackd 1.9.21
# without real-time scheduling was once seen to stop running its graph for good ("client = tindrel was not
# finished", then "Process error" every cycle, with jalv's audio thread waiting in libjack for its wake-up); the
# recording would then wait for ever, so it has a limit, and the server's own account is shown.
if ! timeout 60 jack_rec -f "$out/recorded.wav" -d 3 -b 16 "${outputs[@]}" >"$out/jack_rec.log" 2>&1; then
    echo "FAIL: three seconds of audio were not recorded within a minute; the JACK server said:"
    tail -n 20 "$out/jackd.log" | sed 's/^/    /'
    exit 1
fi

peak=$(sox "$out/recorded.wav" -n stat 2>&1 | awk '/Maximum amplitude/{print $3}')
echo "recorded peak: $peak"
awk -v p="$peak" 'BEGIN { exit !(p > 0.05) }' || { echo "no audio came through the plug-in"; exit 1; }
grep -qi "error\|failed" "$out/jalv.log" && { echo "jalv reported a problem:"; cat "$out/jalv.log"; exit 1; }
echo "jalv ran the LV2 and audio came through"
