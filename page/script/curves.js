// The plug-in's curves and its step clock, on the constants of its parameters file, for the page's value texts,
// drawing and simulated voice (tests/page/parameters.test.mjs holds them to the plug-in's own).

import { CURVE_CONSTANTS as CURVES, STEPS } from "./parameters.js";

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
