// The fifty presets (presets.json, which the page build bundles in), what a preset sets, and the levels the
// menu groups them by.

import PRESET_DATA from "../presets.json";
import { PARAMETER_LIST, PATTERN_KEY } from "./parameters.js";

export const LEVELS = [
  { id: "suave", name: "Suave", bars: 1 },
  { id: "medio", name: "Medio", bars: 2 },
  { id: "fuerte", name: "Fuerte", bars: 3 },
  { id: "extremo", name: "Extremo", bars: 4 },
];

// What a preset sets: its numbers (the choices and the continuous values), its switches and its pattern.
const IN_PRESETS = PARAMETER_LIST.filter((p) => p.preset);
export const PRESET_NUMBERS = IN_PRESETS.filter((p) => p.kind !== "switch").map((p) => p.id);
export const PRESET_SWITCHES = IN_PRESETS.filter((p) => p.kind === "switch").map((p) => p.id);
// The values a loaded preset glides to; the choices and switches switch at once.
export const TWEENED = IN_PRESETS.filter((p) => p.kind === "continuous").map((p) => p.id);

const pick = (row, keys) => Object.fromEntries(keys.map((key) => [key, row[key]]));

export const PRESETS = PRESET_DATA.map((row) => ({
  name: row.name,
  level: row.level,
  pattern: row[PATTERN_KEY],
  numbers: pick(row, PRESET_NUMBERS),
  switches: pick(row, PRESET_SWITCHES),
}));

export const DEFAULT_PRESET = PRESETS.findIndex((p) => p.name === "Hook de Club");

export const patternFromString = (s) => Array.from(s, (c) => c === "x");
