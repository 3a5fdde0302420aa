// The meter reading: the levels and the running step that the plug-in's meter event (ywMeter) carries with
// the host's tempo, and that the page alone's engine leaves as six numbers in the same order. The one place
// that names its fields; the simulated voice makes readings of the same shape.

const READING_FIELDS = ["pkL", "pkR", "rmsL", "rmsR", "step"];
const EVENT_FIELDS = [...READING_FIELDS, "bpm"];

const finiteOrZero = (x) => (Number.isFinite(x) ? x : 0);

export const SILENT_READING = Object.freeze(Object.fromEntries(READING_FIELDS.map((field) => [field, 0])));

// The reading a meter event carries; a field missing or not a finite number reads 0.
export function readingOf(event) {
  const e = event || {};
  return Object.fromEntries(READING_FIELDS.map((field) => [field, finiteOrZero(e[field])]));
}

// The host's tempo a meter event carries; null where it carries none (missing, 0 or not a finite number).
export function tempoOf(event) {
  const bpm = event?.bpm;
  return typeof bpm === "number" && Number.isFinite(bpm) && bpm !== 0 ? bpm : null;
}

export const sameReading = (a, b) => READING_FIELDS.every((field) => a[field] === b[field]);

// The engine's six numbers as the meter event it stands for.
export const meterEventOf = (values) => Object.fromEntries(EVENT_FIELDS.map((field, i) => [field, values[i]]));
