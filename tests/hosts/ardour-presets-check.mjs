// Judges what ardour-presets.lua left behind: for the VST3, what Ardour's controls showed after the preset;
// for the LV2, the plug-in's own state in the saved session. Both must hold the preset's values, and every
// parameter the preset leaves alone must be at its default.
//   node ardour-presets-check.mjs <parameters.json> <presets.json> <preset name> <Ardour's output> <LV2 state.ttl>
import { readFileSync } from 'node:fs';
import { presetValues } from './preset-values.mjs';

const [parametersFile, presetsFile, presetName, logFile, lv2StateFile] = process.argv.slice(2);
const { parameters } = JSON.parse(readFileSync(parametersFile, 'utf8'));
const preset = JSON.parse(readFileSync(presetsFile, 'utf8')).find((p) => p.name === presetName);
const log = readFileSync(logFile, 'utf8');
const tolerance = 1e-4;
const faults = [];

const expected = presetValues(parameters, preset);

for (const format of ['VST3', 'LV2'])
  if (!log.includes(`${format} loaded`)) faults.push(`Ardour never returned from loading the ${format} preset`);

// Ardour's VST3 controls show normalised values.
const controls = new Map([...log.matchAll(/^VST3 control (.+)=([-\d.]+)$/gm)].map((m) => [m[1], Number(m[2])]));
// JUCE's own base64 (the byte count, a dot, six bits a character from the lowest bit up), then the plug-in's
// state block: an 8-byte header and the XML.
function juceBase64 (text) {
  const table = '.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+';
  const dot = text.indexOf('.');
  const bytes = new Uint8Array(Number(text.slice(0, dot)));
  let bit = 0;
  for (const character of text.slice(dot + 1)) {
    const value = table.indexOf(character);
    for (let b = 0; b < 6; ++b, ++bit)
      if ((value >> b) & 1 && (bit >> 3) < bytes.length) bytes[bit >> 3] |= 1 << (bit & 7);
  }
  return Buffer.from(bytes);
}
const lv2Values = new Map();
if (lv2StateFile) {
  const encoded = /:StateString>\s*"([^"]+)"/.exec(readFileSync(lv2StateFile, 'utf8'));
  if (encoded) {
    const xml = juceBase64(encoded[1]).subarray(8).toString('utf8');
    for (const m of xml.matchAll(/<PARAM id="(\w+)" value="([^"]+)"/g)) lv2Values.set(m[1], Number(m[2]));
  }
}
if (lv2Values.size === 0) faults.push('the saved session holds no state of the LV2');

for (const p of expected) {
  const shown = controls.get(p.name);
  const wanted = (p.value - p.low) / (p.high - p.low);
  if (shown === undefined || Math.abs(shown - wanted) > tolerance)
    faults.push(`VST3 ${p.id}: Ardour shows ${shown}, the preset gives ${wanted.toFixed(6)} (${p.value})`);
  const held = lv2Values.get(p.id);
  if (lv2Values.size > 0 && (held === undefined || Math.abs(held - p.value) > tolerance))
    faults.push(`LV2 ${p.id}: the plug-in holds ${held}, the preset gives ${p.value}`);
}

console.log(`"${presetName}": VST3 controls read ${controls.size}, LV2 parameters read ${lv2Values.size}, ${faults.length} faults`);
for (const fault of faults) console.log(`  ${fault}`);
process.exit(faults.length === 0 ? 0 : 1);
