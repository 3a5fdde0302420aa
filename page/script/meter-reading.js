// The meter reading: the levels and the running step that the plug-in's meter event (ywMeter) carries with
// the host's tempo, and that the page alone's engine leaves as numbers in the same order. The fields' names
// and order are the plug-in's, from the parameters file (parameters.js says how it arrives); the host's tempo
// comes last. The simulated voice makes readings of the same shape.

import PARAMETERS from "tindrel-parameters";

const EVENT_FIELDS = PARAMETERS.meterFields;
const READING_FIELDS = EVENT_FIELDS.slice(0, -1);
const TEMPO_FIELD = EVENT_FIELDS.at(-1);

const finiteOrZero = (x) => (Number.isFinite(x) ? x : 0);

export const SILENT_READING = Object.freeze(Object.fromEntries(READING_FIELDS.map((field) => [field, 0])));

// The reading a meter event carries; a field missing or not a finite number reads 0.
export function readingOf(event) {
  const e = event || {};
  return Object.fromEntries(READING_FIELDS.map((field) => [field, finiteOrZero(e[field])]));
}

// The host's tempo a meter event carries; null where it carries none (missing, 0 or not a finite number).
export function tempoOf(event) {
  const bpm = event?.[TEMPO_FIELD];
  return typeof bpm === "number" && Number.isFinite(bpm) && bpm !== 0 ? bpm : null;
}

export const sameReading = (a, b) => READING_FIELDS.every((field) => a[field] === b[field]);

// The page alone's engine's numbers as the meter event they stand for, but without the tempo: the page sets the
// engine's tempo, so a reading's (sent before the engine heard of a newer one) must never set the chip.
export const meterEventOf = (values) => Object.fromEntries(READING_FIELDS.map((field, i) => [field, values[i]]));
