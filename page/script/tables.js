// Fixed tables of the page: rates, knobs, presets, levels, texts, meter constants.

// The fifty presets (the page build bundles the file in).
import PRESET_DATA from "../presets.json";
// The plug-in's parameters, ranges, defaults, choices and curve constants, from the file its build writes
// from its parameter manifest (the page build bundles it in under this name).
import PARAMETERS from "tindrel-parameters";

const PARAMETER = Object.fromEntries(PARAMETERS.parameters.map((p) => [p.id, p]));
const CURVES = PARAMETERS.curves;

export const STEPS = PARAMETERS.numSteps;
export const CHOP_RATES = PARAMETER.chop.choices;
export const DELAY_DIVS = PARAMETER.div.choices;
export const PREF_KEY = "ywTindrel.prefs";
export const REDUCED = !!(window.matchMedia && window.matchMedia("(prefers-reduced-motion: reduce)").matches);

// ---- The plug-in's curves, on its constants (tests/page/tables.test.mjs holds them to the plug-in's own) ----
// The gate's times grow with the square of the setting, from the shortest to the longest.
const squared = ([shortest, longest]) => (v) => shortest + v * v * (longest - shortest);
export const attackMs = squared(CURVES.attackMs);
export const releaseMs = squared(CURVES.releaseMs);
export const FILTER_DEAD_ZONE = CURVES.filterDeadZone;
// The cut-offs move evenly in octaves from one end to the other over the control's travel.
const [LOW_PASS_TOP, LOW_PASS_BOTTOM] = CURVES.lowPassHz;
const [HIGH_PASS_BOTTOM, HIGH_PASS_TOP] = CURVES.highPassHz;
export const lowPassHz = (v) => LOW_PASS_TOP * Math.pow(LOW_PASS_BOTTOM / LOW_PASS_TOP, -v);
export const highPassHz = (v) => HIGH_PASS_BOTTOM * Math.pow(HIGH_PASS_TOP / HIGH_PASS_BOTTOM, v);

// ---- Value texts ----
const pct = (v) => Math.round(v * 100) + "%";

function fmtHz(f) {
  return (f >= 1000 ? (f / 1000).toFixed(1) + "k" : String(Math.round(f))) + "Hz";
}

function fmtFilter(v) {
  if (Math.abs(v) < FILTER_DEAD_ZONE) return "OFF";
  if (v < 0) return "LP " + fmtHz(lowPassHz(v));
  return "HP " + fmtHz(highPassHz(v));
}

function fmtOut(v) {
  const r = Math.round(v * 10) / 10;
  return (r > 0 ? "+" : "") + (r === 0 ? 0 : r).toFixed(1) + " dB";
}

// ---- Knobs ----
// A knob's range and the value a double click resets it to are its parameter's range and default.
const rangeOf = (p) => (p.kind === "choice" ? [0, p.choices.length - 1] : p.range);

function knob(key, view) {
  const [min, max] = rangeOf(PARAMETER[key]);
  return { key, min, max, reset: PARAMETER[key].default, ...view };
}

export const KNOBS = [
  knob("chop", { label: "Chop", fmt: (v) => CHOP_RATES[Math.round(v)], stepped: true }),
  knob("delay", { label: "Delay", fmt: pct, sub: "div" }),
  knob("reverb", { label: "Reverb", fmt: pct }),
  // The filter resets to its centre, where it is out of the sound, rather than to the plug-in's start value.
  knob("filter", { label: "Filter", reset: 0, fmt: fmtFilter, bipolar: true }),
  knob("drive", { label: "Drive", fmt: pct }),
  knob("mix", { label: "Mix", fmt: pct }),
];

export const GATE_KNOBS = [
  knob("depth", { label: "Intensidad", fmt: pct, small: true }),
  knob("attack", { label: "Ataque", fmt: (v) => attackMs(v).toFixed(1) + " ms", small: true }),
  knob("release", { label: "Release", fmt: (v) => Math.round(releaseMs(v)) + " ms", small: true }),
  knob("swing", { label: "Swing", fmt: pct, small: true }),
];

export const OUT_KNOB = knob("out", { label: "Out", fmt: fmtOut, small: true });

export const ALL_KNOBS = [...KNOBS, ...GATE_KNOBS, OUT_KNOB];

// Page range of every slider relay (every parameter but the switches), in the plug-in's units.
export const RANGES = Object.fromEntries(PARAMETERS.parameters.filter((p) => p.kind !== "switch").map((p) => [p.id, rangeOf(p)]));

// A slider's value as its relay carries it: normalised over the page's range.
export function normalised(key, value) {
  const [min, max] = RANGES[key];
  return (value - min) / (max - min);
}

// The value the plug-in's parameter takes when the page sends a slider's value: the relay's normalised
// number over the parameter's own range, a choice at its nearest index.
export function relayedValue(key, value) {
  const parameter = PARAMETER[key];
  const [start, end] = rangeOf(parameter);
  const scaled = start + normalised(key, value) * (end - start);
  return parameter.kind === "choice" ? Math.round(scaled) : scaled;
}

// Each parameter's start value; the relay ids of the steps, in step order; the choices; the other switches.
export const DEFAULTS = Object.fromEntries(PARAMETERS.parameters.map((p) => [p.id, p.default]));
const STEP_PARAMETERS = PARAMETERS.parameters.filter((p) => p.step !== undefined).sort((a, b) => a.step - b.step);
export const stepId = (i) => STEP_PARAMETERS[i].id;
export const CHOICES = PARAMETERS.parameters.filter((p) => p.kind === "choice").map((p) => p.id);
export const SWITCHES = PARAMETERS.parameters.filter((p) => p.kind === "switch" && p.step === undefined).map((p) => p.id);

// ---- Presets ----
export const LEVELS = [
  { id: "suave", name: "Suave", bars: 1 },
  { id: "medio", name: "Medio", bars: 2 },
  { id: "fuerte", name: "Fuerte", bars: 3 },
  { id: "extremo", name: "Extremo", bars: 4 },
];


// What a preset sets: its numbers (the choices and the continuous values), its switches and its pattern.
const IN_PRESETS = PARAMETERS.parameters.filter((p) => p.preset);
export const PRESET_NUMBERS = IN_PRESETS.filter((p) => p.kind !== "switch").map((p) => p.id);
export const PRESET_SWITCHES = IN_PRESETS.filter((p) => p.kind === "switch").map((p) => p.id);
// The values a loaded preset glides to; the choices and switches switch at once.
export const TWEENED = IN_PRESETS.filter((p) => p.kind === "continuous").map((p) => p.id);
export const TWEEN_MS = 320;

const pick = (row, keys) => Object.fromEntries(keys.map((key) => [key, row[key]]));

export const PRESETS = PRESET_DATA.map((row) => ({
  name: row.name, level: row.level, p: row[PARAMETERS.patternKey], v: pick(row, PRESET_NUMBERS), t: pick(row, PRESET_SWITCHES),
}));

export const DEFAULT_PRESET = PRESETS.findIndex((p) => p.name === "Hook de Club");

export const patternFromString = (s) => Array.from(s, (c) => c === "x");

// ---- Visualizer and meter ----
export const VIS_LINES = 5;
export const HISTORY = 220;
export const DELAY_SPREAD = [0.8, 0.9, 1, 1.1, 1.22];
// Step lengths in beats per chop rate; at "OFF" the simulated voice still counts sixteenths.
export const CHOP_BEATS = CURVES.chopStepBeats;
export const OFF_STEP_BEATS = CURVES.offStepBeats;
export const TRIPLET_STEP = CURVES.tripletStep;
// Steps go in pairs; swing starts the second of each pair later, by up to half a step.
export const swingDelaySteps = (swing) => CURVES.fullSwingDelaySteps * Math.min(Math.max(swing, 0), 1);
// The step (0 … 15) running at a position counted in steps from beat 0, as the plug-in's clock places it.
export function swungStepAt(position, swing) {
  const pair = Math.floor(position / 2);
  const secondOfPair = position - 2 * pair >= 1 + swingDelaySteps(swing);
  return (((2 * pair + (secondOfPair ? 1 : 0)) % STEPS) + STEPS) % STEPS;
}
export const DB_MARKS = [6, 0, -6, -12, -24, -48];
export const RGB = { bone: "244,240,245", fuchsia: "232,121,249" };
