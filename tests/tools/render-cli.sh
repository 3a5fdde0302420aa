#!/usr/bin/env bash
# The render tool's command line: its parameter list, its state files and its answers to bad input.
set -uo pipefail
render="$1"
source "$(dirname "$0")/check.sh"

"$render" --list-params > "$work/params.jsonl"
check "lists every parameter of the build's parameters file" \
    '[ "$(wc -l < "$work/params.jsonl")" -eq "$(grep -c "\"index\":" "$YW_PARAMETERS_JSON")" ]'
check "chop first, with its choices and default text" \
    'head -1 "$work/params.jsonl" | grep -q "\"id\": \"chop\".*\"choices\": \[\"OFF\", \"1/4\", \"1/8\", \"1/16\", \"1/32\"\], \"default\": 3, \"text\": \"1/16\""'
check "bypass ninth" 'sed -n 9p "$work/params.jsonl" | grep -q "\"index\": 8, \"id\": \"bypass\""'
check "filter default text" 'grep -q "\"id\": \"filter\".*\"range\": \[-1.0, 1.0\], \"default\": 0.15, \"text\": \"HP 44 Hz\"" "$work/params.jsonl"'
check "Paso 16 31st" 'sed -n 31p "$work/params.jsonl" | grep -q "\"index\": 30, \"id\": \"step15\", \"name\": \"Paso 16\""'

# One second of a 48 kHz stereo tone as input.
sox -n -r 48000 -c 2 -b 16 "$work/in.wav" synth 1 sine 220 vol 0.5
"$render" "$work/in.wav" "$work/out.wav" --set div=1/4D --set chop=2 --set step7=on --set out=-3.5 \
    --save-state "$work/state.bin" > "$work/summary.txt"
check "renders and summarises" 'grep -q "48000 Hz, 2 channels" "$work/summary.txt" && [ -s "$work/out.wav" ]'
"$render" "$work/in.wav" "$work/again.wav" --state "$work/state.bin" --save-state "$work/state2.bin" > /dev/null
check "a restored state saves the same bytes" 'cmp -s "$work/state.bin" "$work/state2.bin"'
check "a restored state renders the same audio" 'cmp -s "$work/out.wav" "$work/again.wav"'

bad_cases=(
    "$work/missing.wav $work/bad.wav"
    "$render $work/bad.wav"
    "$work/in.wav $work/bad.wav --set nosuch=1"
    "$work/in.wav $work/bad.wav --set mix=1.5"
    "$work/in.wav $work/bad.wav --set mix=loud"
    "$work/in.wav $work/bad.wav --set div=1/2"
    "$work/in.wav $work/bad.wav --set gate=maybe"
    "$work/in.wav $work/no-such-folder/bad.wav"
    "$work/in.wav $work/bad.wav --bpm fast"
)
for args in "${bad_cases[@]}"; do
    "$render" $args > /dev/null 2> "$work/err.txt"
    code=$?
    check "exit 2 with one line for: ${args//$work\//}" '[ $code -eq 2 ] && [ "$(wc -l < "$work/err.txt")" -eq 1 ]'
    check "no partial output for: ${args//$work\//}" '[ ! -e "$work/bad.wav" ] && [ -z "$(ls "$work" | grep -v -E "^(in|out|again)\.wav$|^state2?\.bin$|^params\.jsonl$|^summary\.txt$|^err\.txt$")" ]'
done

[ "$failures" -eq 0 ]
