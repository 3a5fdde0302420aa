// Fixed tables of the page: rates, knobs, presets, levels, texts, meter constants.

// The fifty presets (the page build bundles the file in).
import PRESET_DATA from "../presets.json";

export const STEPS = 16;
export const CHOP_RATES = ["OFF", "1/4", "1/8", "1/16", "1/32"];
export const DELAY_DIVS = ["1/16", "1/8", "1/8D", "1/4", "1/4D"];
export const PREF_KEY = "ywTindrel.prefs";
export const REDUCED = !!(window.matchMedia && window.matchMedia("(prefers-reduced-motion: reduce)").matches);

// ---- The plug-in's curves (copies: tests/page/tables.test.mjs holds them to the plug-in's own) ----
export const attackMs = (v) => 0.5 + v * v * 79.5;
export const releaseMs = (v) => 2 + v * v * 298;
export const FILTER_DEAD_ZONE = 0.03;
export const lowPassHz = (v) => 20000 * Math.pow(200 / 20000, -v);
export const highPassHz = (v) => 20 * Math.pow(4000 / 20, v);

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
export const KNOBS = [
  { key: "chop", label: "Chop", min: 0, max: 4, reset: 3, fmt: (v) => CHOP_RATES[Math.round(v)], stepped: true },
  { key: "delay", label: "Delay", min: 0, max: 1, reset: 0.35, fmt: pct, sub: "div" },
  { key: "reverb", label: "Reverb", min: 0, max: 1, reset: 0.25, fmt: pct },
  { key: "filter", label: "Filter", min: -1, max: 1, reset: 0, fmt: fmtFilter, bipolar: true },
  { key: "drive", label: "Drive", min: 0, max: 1, reset: 0.3, fmt: pct },
  { key: "mix", label: "Mix", min: 0, max: 1, reset: 0.6, fmt: pct },
];

export const GATE_KNOBS = [
  { key: "depth", label: "Intensidad", min: 0, max: 1, reset: 1, fmt: pct, small: true },
  { key: "attack", label: "Ataque", min: 0, max: 1, reset: 0.1, fmt: (v) => attackMs(v).toFixed(1) + " ms", small: true },
  { key: "release", label: "Release", min: 0, max: 1, reset: 0.25, fmt: (v) => Math.round(releaseMs(v)) + " ms", small: true },
  { key: "swing", label: "Swing", min: 0, max: 1, reset: 0.15, fmt: pct, small: true },
];

export const OUT_KNOB = { key: "out", label: "Out", min: -12, max: 6, reset: 0, fmt: fmtOut, small: true };

export const ALL_KNOBS = [...KNOBS, ...GATE_KNOBS, OUT_KNOB];

// Page range of every slider relay; the plug-in's ranges are the same and linear.
export const RANGES = {};
for (const k of ALL_KNOBS) RANGES[k.key] = [k.min, k.max];
RANGES.div = [0, DELAY_DIVS.length - 1];

// ---- Presets ----
export const LEVELS = [
  { id: "suave", name: "Suave", bars: 1 },
  { id: "medio", name: "Medio", bars: 2 },
  { id: "fuerte", name: "Fuerte", bars: 3 },
  { id: "extremo", name: "Extremo", bars: 4 },
];


// The eleven numbers of a preset.
export const PRESET_NUMBERS = ["chop", "delay", "div", "reverb", "filter", "drive", "mix", "depth", "attack", "release", "swing"];
// The values a loaded preset glides to; the others switch at once.
export const TWEENED = ["delay", "reverb", "filter", "drive", "mix", "depth", "attack", "release", "swing"];
export const TWEEN_MS = 320;

export const PRESETS = PRESET_DATA.map(({ name, level, pattern, gate, triplet, ...values }) => ({
  name, level, p: pattern, v: values, t: { gate, triplet },
}));

export const DEFAULT_PRESET = PRESETS.findIndex((p) => p.name === "Hook de Club");

export const patternFromString = (s) => Array.from(s, (c) => c === "x");

// ---- Visualizer and meter ----
export const VIS_LINES = 5;
export const HISTORY = 220;
export const DELAY_SPREAD = [0.8, 0.9, 1, 1.1, 1.22];
// Step lengths in beats per chop rate; at "OFF" the simulated voice still counts sixteenths.
export const CHOP_BEATS = [0, 1, 0.5, 0.25, 0.125];
export const OFF_STEP_BEATS = 0.25;
export const TRIPLET_STEP = 2 / 3;
// Steps go in pairs; swing starts the second of each pair later, by up to half a step.
export const swingDelaySteps = (swing) => 0.5 * Math.min(Math.max(swing, 0), 1);
// The step (0 … 15) running at a position counted in steps from beat 0, as the plug-in's clock places it.
export function swungStepAt(position, swing) {
  const pair = Math.floor(position / 2);
  const secondOfPair = position - 2 * pair >= 1 + swingDelaySteps(swing);
  return (((2 * pair + (secondOfPair ? 1 : 0)) % STEPS) + STEPS) % STEPS;
}
export const DB_MARKS = [6, 0, -6, -12, -24, -48];
export const RGB = { bone: "244,240,245", fuchsia: "232,121,249" };
