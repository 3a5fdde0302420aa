// The simulated voice: what the page shows outside the plug-in, a phrase of syllables at the project's tempo,
// shaped by the settings as the plug-in would shape it and chopped on the plug-in's own swung steps.

import { CHOP_BEATS, OFF_STEP_BEATS, TRIPLET_STEP, swungStepAt } from "./curves.js";
import { state } from "./state.js";

function vocalEnvelope(t) {
  const beat = (t / 1000) * state.bpm / 60;
  const phrase = (Math.sin(beat * Math.PI / 4) + 1) / 2;
  const syllables = Math.abs(Math.sin(beat * Math.PI * 2.1)) * 0.6 + Math.abs(Math.sin(beat * Math.PI * 5.3)) * 0.4;
  return phrase > 0.25 ? (0.25 + syllables * 0.55) * phrase : 0.02;
}

// The meter readings of the voice at t (ms), in the record the plug-in sends.
export function simulatedReadings(t) {
  const s = state;
  const beatMs = 60000 / s.bpm;
  let stepMs = beatMs * (s.chop > 0 ? CHOP_BEATS[s.chop] : OFF_STEP_BEATS);
  if (s.triplet) stepMs *= TRIPLET_STEP;
  const step = swungStepAt(t / stepMs, s.swing);

  let level = vocalEnvelope(t);
  if (!s.bypass) {
    level *= 0.7 + s.drive * 1.1 + s.reverb * 0.15;
    if (s.chop > 0 && s.gate && !s.pattern[step]) level *= 1 - s.depth * 0.92;
  }
  level *= Math.pow(10, s.out / 20);
  return { pkL: level, pkR: level * 0.97, rmsL: level * 0.7, rmsR: level * 0.7 * 0.96, step };
}
