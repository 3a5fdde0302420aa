#!/usr/bin/env bash
# The render tool's presets against the page's preset file: the same names and levels, and loading one sets
# exactly what the page's preset load sets, to the file's values.
set -uo pipefail
render="$1"
presets="$(cd "$(dirname "$0")/../.." && pwd)/page/presets.json"
source "$(dirname "$0")/check.sh"

"$render" --list-presets > "$work/listed.txt"
node -e 'for (const p of JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"))) console.log(p.name + "\t" + p.level)' \
    "$presets" > "$work/expected.txt"
check "lists every preset of the page's file with its level, in order" \
    '[ "$(wc -l < "$work/listed.txt")" -eq 50 ] && cmp -s "$work/listed.txt" "$work/expected.txt"'

# A start far from every preset, output level and bypass included, so anything a preset leaves alone shows.
sox -n -r 48000 -c 1 -b 16 "$work/in.wav" synth 0.05 sine 220 vol 0.5
"$render" "$work/in.wav" "$work/out.wav" --save-state "$work/start.state" --set out=-7 --set bypass=on \
    --set chop=OFF --set div=0 --set gate=off --set triplet=on --set delay=0.91 --set reverb=0.93 --set filter=-0.97 \
    --set drive=0.94 --set mix=0.02 --set depth=0.03 --set attack=0.98 --set release=0.99 --set swing=0.96 \
    $(for i in $(seq 0 15); do echo "--set step$i=$((i % 3 == 0))"; done) > /dev/null

# Every preset loaded on that start: the saved state must hold the file's values for the ids a preset sets,
# and the start's value for every other id.
index=0
while IFS=$'\t' read -r name level; do
    "$render" "$work/in.wav" "$work/out.wav" --state "$work/start.state" --preset "$name" \
        --save-state "$work/preset-$index.state" > /dev/null || echo "render failed: $name"
    index=$((index + 1))
done < "$work/expected.txt"

cat > "$work/compare.js" <<'JS'
const fs = require("fs");
const [presetsFile, folder, parametersFile] = process.argv.slice(2);
// What the page's preset load sets, as the parameters file marks it (the steps through the pattern); output
// level and bypass are not part of a preset.
const setByPreset = JSON.parse(fs.readFileSync(parametersFile, "utf8")).parameters
  .filter((p) => p.preset || p.step !== undefined).map((p) => p.id);
const values = (file) => {
  const xml = fs.readFileSync(file).subarray(8).toString("utf8");
  return Object.fromEntries([...xml.matchAll(/<PARAM id="(\w+)" value="([^"]*)"/g)].map((m) => [m[1], Number(m[2])]));
};
const start = values(folder + "/start.state");
let faults = 0;
for (const [index, preset] of JSON.parse(fs.readFileSync(presetsFile, "utf8")).entries()) {
  const expected = { ...start };
  for (const [key, value] of Object.entries(preset))
    if (key === "pattern") [...value].forEach((c, i) => { expected["step" + i] = c === "x" ? 1 : 0; });
    else if (key !== "name" && key !== "level") expected[key] = typeof value === "boolean" ? Number(value) : value;
  const changed = Object.keys(expected).filter((id) => expected[id] !== start[id]);
  const got = values(`${folder}/preset-${index}.state`);
  const wrong = Object.keys(start).filter((id) => !(Math.abs(got[id] - expected[id]) < 1e-6));
  const beyond = changed.filter((id) => !setByPreset.includes(id));
  if (wrong.length || beyond.length || Object.keys(got).length !== Object.keys(start).length) {
    console.log(`${preset.name}: wrong ${wrong.map((id) => `${id}=${got[id]} (expected ${expected[id]})`).join(", ")}`
                + (beyond.length ? `; sets ${beyond} beyond a preset's values` : ""));
    faults++;
  }
}
process.exit(faults ? 1 : 0);
JS
check "each preset sets exactly the page's preset values, leaving output level and bypass" \
    'node "$work/compare.js" "$presets" "$work" "$YW_PARAMETERS_JSON"'

"$render" "$work/in.wav" "$work/out.wav" --preset "Radio Rota" --set mix=0.1 --set step1=on --save-state "$work/edited.state" > /dev/null
state_value() { tail -c +9 "$1" | grep -ao "id=\"$2\" value=\"[^\"]*\"" | sed 's/.*value="//; s/"//' | xargs printf '%.4f'; }
check "--set overrides single values of a preset" \
    '[ "$(state_value "$work/edited.state" mix)" = 0.1000 ] && [ "$(state_value "$work/edited.state" step1)" = 1.0000 ] \
     && [ "$(state_value "$work/edited.state" drive)" = 0.7000 ]'

# name typed | what the one line must say
table=(
    "radio rota|no preset is named 'radio rota'; close names: 'Radio Rota'"
    "Rafaga|close names: 'Ráfaga'"
    "Radio|close names: 'Radio Rota'"
    "Hook de Clubb|close names: 'Hook de Club'"
    "zzzzzzzz|no preset is named 'zzzzzzzz' (see --list-presets)"
    "|--preset needs a name (see --list-presets)"
    " |--preset needs a name"
)
for row in "${table[@]}"; do
    name="${row%%|*}"; expected="${row#*|}"
    "$render" "$work/in.wav" "$work/bad.wav" --preset "$name" > /dev/null 2> "$work/err.txt"
    code=$?
    check "--preset '$name' is refused: $expected" \
        '[ $code -eq 2 ] && [ "$(wc -l < "$work/err.txt")" -eq 1 ] && grep -qF -- "$expected" "$work/err.txt" && [ ! -e "$work/bad.wav" ]'
done

# Close names are looked for in time that grows with the name's length, not with its square: a name near the
# longest one argument can carry is answered at once (a hang guard, not a measure of speed).
long_name="$(head -c 100000 /dev/zero | tr '\0' 'k')"
timeout 20 "$render" "$work/in.wav" "$work/bad.wav" --preset "$long_name" > /dev/null 2> "$work/err.txt"
code=$?
check "--preset with a name of 100000 characters is refused on one line" \
    '[ $code -eq 2 ] && [ "$(wc -l < "$work/err.txt")" -eq 1 ] && grep -q "no preset is named .k*. (see --list-presets)" "$work/err.txt"'
timeout 20 "$render" "$work/in.wav" "$work/bad.wav" --preset "Radio Rota$long_name" > /dev/null 2> "$work/err.txt"
code=$?
check "--preset with a long name holding a preset's name proposes that one" \
    '[ $code -eq 2 ] && grep -q "close names: .*.Radio Rota." "$work/err.txt"'

[ "$failures" -eq 0 ]
