#!/usr/bin/env bash
# The render tool stopped by a signal while it writes its output: no temporary file is left behind, and the
# tool ends as the signal ends a program (the shell sees 128 + the signal's number).
set -uo pipefail
# Job control, so that a job started in the background here receives SIGINT as one started from a terminal does.
set -m
render="$1"
source "$(dirname "$0")/check.sh"

# Long enough that writing its 32-bit output (23 MB) takes a while.
sox -n -r 48000 -c 2 -b 16 "$work/long.wav" synth 60 sine 220 vol 0.5
mkdir "$work/out"

for signal in TERM INT HUP; do
    stopped=0
    for try in $(seq 1 10); do
        rm -f "$work/out/"*
        "$render" "$work/long.wav" "$work/out/long.wav" > /dev/null 2>&1 &
        pid=$!
        # The temporary file appears beside the output when the write begins.
        while kill -0 $pid 2> /dev/null && [ -z "$(ls "$work/out")" ]; do sleep 0.002; done
        kill -s $signal $pid 2> /dev/null
        wait $pid
        code=$?
        left="$(ls "$work/out" | grep -v '^long\.wav$')"
        check "SIG$signal, try $try: no temporary file left" '[ -z "$left" ]'
        [ $code -eq $((128 + $(kill -l $signal))) ] && stopped=$((stopped + 1))
        [ $stopped -ge 3 ] && break
    done
    check "SIG$signal stopped the tool while it wrote, at least three times" '[ $stopped -ge 3 ]'
done

[ "$failures" -eq 0 ]
