#!/usr/bin/env bash
# The render tool's sample formats: every input form decodes to the same samples, the output is float by
# default, and integer outputs report what they clip.
set -uo pipefail
render="$1"
source "$(dirname "$0")/check.sh"

# An 8-bit tone is exactly representable in every other form, so all forms must render identically.
sox -n -r 48000 -c 2 -b 8 "$work/in-u8.wav" synth 0.5 sine 220 vol 0.5
"$render" "$work/in-u8.wav" "$work/from-u8.wav" > /dev/null
for form in "-b 16" "-b 24" "-b 32" "-e float -b 32" "-e float -b 64"; do
    name="${form// /}"
    sox "$work/in-u8.wav" $form "$work/in$name.wav"
    "$render" "$work/in$name.wav" "$work/from$name.wav" > /dev/null
    check "input $form renders as the 8-bit original" 'cmp -s "$work/from-u8.wav" "$work/from$name.wav"'
done

check "output is 32-bit float by default" \
    '[ "$(soxi -b "$work/from-u8.wav")" = 32 ] && soxi -e "$work/from-u8.wav" | grep -q "Floating Point"'
for bits in 16 24 32f; do
    "$render" "$work/in-u8.wav" "$work/out-$bits.wav" --bits "$bits" > /dev/null
    check "--bits $bits writes ${bits%f}-bit samples" '[ "$(soxi -b "$work/out-$bits.wav")" = "${bits%f}" ]'
done
check "--bits 32f is float" 'soxi -e "$work/out-32f.wav" | grep -q "Floating Point"'
check "--bits 24 is integer" 'soxi -e "$work/out-24.wav" | grep -q "Signed Integer"'

# A loud, driven render goes well past full scale.
sox -n -r 48000 -c 1 -b 16 "$work/loud.wav" synth 1 sine 110 vol 0.95
hot=(--set drive=1 --set mix=1 --set out=6 --set chop=0)
"$render" "$work/loud.wav" "$work/hot-float.wav" "${hot[@]}" > /dev/null 2> "$work/float-err.txt"
beyond="$(samples_beyond_full_scale "$work/hot-float.wav")"
check "the float render keeps samples beyond full scale, silently" '[ "$beyond" -gt 1000 ] && [ ! -s "$work/float-err.txt" ]'

"$render" "$work/loud.wav" "$work/hot-16.wav" "${hot[@]}" --bits 16 > /dev/null 2> "$work/int-err.txt"
code=$?
check "a clipping 16-bit render succeeds" '[ $code -eq 0 ] && [ -s "$work/hot-16.wav" ]'
check "and says on one line how many samples it clipped" \
    '[ "$(wc -l < "$work/int-err.txt")" -eq 1 ] && grep -q "^tindrel-render: $beyond samples beyond full scale were clipped in hot-16.wav" "$work/int-err.txt"'

sox -n -r 48000 -c 2 -b 16 "$work/quiet.wav" synth 0.5 sine 220 vol 0.1
"$render" "$work/quiet.wav" "$work/quiet-24.wav" --bits 24 > /dev/null 2> "$work/quiet-err.txt"
check "a render within full scale reports nothing" '[ ! -s "$work/quiet-err.txt" ]'

# The ends of the supported rates run through the whole engine.
for rate in 8000 768000; do
    sox -n -r $rate -c 2 -b 16 "$work/rate.wav" synth 0.3 sine 220 vol 0.5
    "$render" "$work/rate.wav" "$work/rate-out.wav" > "$work/rate.txt"
    check "renders at $rate Hz with a sound output" 'grep -q "$rate Hz" "$work/rate.txt" && [ "$(soxi -r "$work/rate-out.wav")" = $rate ] \
        && sox "$work/rate-out.wav" -n stat 2>&1 | awk "/RMS +amplitude/ { exit !(\$3 > 0.01 && \$3 < 2) }"'
done

[ "$failures" -eq 0 ]
