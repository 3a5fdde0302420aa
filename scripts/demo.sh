#!/usr/bin/env bash
# Speaks a short Spanish phrase, renders it through the plug-in at 124 bpm and plots before and after: once
# with the default settings, once with "Radio Rota", a strong preset with little delay, where the chop is plain.
set -euo pipefail
cd "$(dirname "$0")/.."

out="build/demo"
mkdir -p "$out"

if [ ! -s "$out/vocal.wav" ]; then
    espeak-ng -v es -s 150 -p 55 -w "$out/spoken.wav" \
        "Dame la noche, dame la luz, que la ciudad se mueve contigo, baila conmigo hasta el amanecer"
    # A voice in a session is usually 48 kHz stereo; pad a bar of silence at the end to hear the tails.
    sox "$out/spoken.wav" -r 48000 -c 2 -b 24 "$out/vocal.wav" norm -9 pad 0 2
    rm "$out/spoken.wav"
fi

build/tools/tindrel-render "$out/vocal.wav" "$out/vocal-chopped.wav" --bpm 124 --plot "$out/before-after.png"
build/tools/tindrel-render "$out/vocal.wav" "$out/vocal-radio-rota.wav" --bpm 124 --preset "Radio Rota" \
    --plot "$out/before-after-radio-rota.png"
echo "Demo: $out/vocal.wav (before), $out/vocal-chopped.wav and $out/vocal-radio-rota.wav (after),"
echo "      $out/before-after.png and $out/before-after-radio-rota.png"
