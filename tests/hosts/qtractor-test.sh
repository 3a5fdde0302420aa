#!/usr/bin/env bash
# Plays a clip through the LV2 in Qtractor (a session at 120 bpm in 4/4, the clip from its start, started by
# JACK's transport) and checks that what Qtractor plays is what the render tool makes of the clip with a bar
# at its start: the chop on Qtractor's bar, though Qtractor's time:beat counts whole beats within the bar.
set -euo pipefail
bundle="$1"; uri="$2"; render="$3"; match="$4"; out="$5"
rm -rf "$out"
source "$(dirname "$0")/../support/jack-session.sh"
source "$(dirname "$0")/../support/qtractor-session.sh"

sox -n -r 48000 -c 2 -b 16 "$out/noise.wav" synth 8 pinknoise vol 0.3
"$render" "$out/noise.wav" "$out/expected.wav" --bpm 120 --start-beat 0 >/dev/null
open_in_qtractor "$uri" "$out/noise.wav"

# Qtractor names its window after the session once the session's tracks and plug-ins are loaded.
for _ in $(seq 300); do
    xdotool search --name "check.qtr" >/dev/null 2>&1 && break
    sleep 0.1
done
xdotool search --name "check.qtr" >/dev/null 2>&1 || { echo "Qtractor did not open the session"; cat "$out/qtractor.log"; exit 1; }
jack_lsp | grep -q '^Qtractor:Master/out_2' || { echo "Qtractor did not start its audio engine"; cat "$out/qtractor.log"; exit 1; }

jack_rec -f "$out/recorded.wav" -d 6 -b 32 Qtractor:Master/out_1 Qtractor:Master/out_2 >"$out/jack_rec.log" 2>&1 &
recorder=$!
sleep 0.3
printf 'play\nquit\n' | jack_transport >/dev/null 2>&1
wait "$recorder"
printf 'stop\nquit\n' | jack_transport >/dev/null 2>&1

sox "$out/expected.wav" -t f32 "$out/expected.f32" remix 1
sox "$out/recorded.wav" -t f32 "$out/recorded.f32" remix 1
# Three seconds from the second second of the clip, wherever the recording caught it within two seconds.
read -r lag correlation < <("$match" "$out/expected.f32" "$out/recorded.f32" 48000 144000 96000)
echo "Qtractor's output against the render tool's: correlation $correlation at a lag of $lag samples"
awk -v c="$correlation" 'BEGIN { exit !(c > 0.999) }' || { echo "what Qtractor played is not the render tool's chop on the bar"; exit 1; }
