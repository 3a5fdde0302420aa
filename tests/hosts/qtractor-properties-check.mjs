// Judges what qtractor-properties-test.sh read from Qtractor's Properties window of the LV2 once the plug-in
// holds a preset, with the changes named after it: every parameter must show the value the plug-in holds, to
// the window's slider step of 1/10000 of the parameter's range.
//   node qtractor-properties-check.mjs <parameters.json> <presets.json> <preset name> <what the window showed>
//                                      [<parameter id>=<value>]…
import { readFileSync } from 'node:fs';
import { presetValues } from './preset-values.mjs';

const [parametersFile, presetsFile, presetName, shownFile, ...changes] = process.argv.slice(2);
const changed = new Map(changes.map((c) => c.split('=')).map(([id, value]) => [id, Number(value)]));
const { parameters } = JSON.parse(readFileSync(parametersFile, 'utf8'));
const presets = JSON.parse(readFileSync(presetsFile, 'utf8'));
const faults = [];

const shown = new Map(readFileSync(shownFile, 'utf8').trim().split('\n').filter(Boolean)
  .map((line) => line.split('\t')).map(([name, value]) => [name, Number(value)]));
const preset = presets.find((p) => p.name === presetName);
if (!preset) faults.push(`no page preset ${presetName}`);

let matching = 0;
for (const p of preset ? presetValues(parameters, preset) : []) {
  const value = shown.get(p.name), held = changed.get(p.id) ?? p.value;
  if (value !== undefined && Math.abs(value - held) <= (p.high - p.low) * 1e-4) ++matching;
  else faults.push(`${p.name} shows ${value}, the plug-in holds ${held}`);
}
console.log(`"${presetName}"${changes.map((c) => `, ${c}`).join('')}: ${matching} of ${parameters.length} parameters show the plug-in's value`);

for (const fault of faults) console.log(`  ${fault}`);
process.exit(faults.length === 0 ? 0 : 1);
