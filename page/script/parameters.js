// The plug-in's parameters as the page uses them, from the parameters file its build writes from its parameter
// manifest (the page build bundles it in under the name imported here): ids, ranges, defaults, choices, switches,
// steps, and the value a relay carries.

import PARAMETERS from "tindrel-parameters";

export const PARAMETER_LIST = PARAMETERS.parameters;
export const PARAMETER = Object.fromEntries(PARAMETER_LIST.map((p) => [p.id, p]));
// The constants of the plug-in's curves and step lengths (curves.js).
export const CURVE_CONSTANTS = PARAMETERS.curves;
export const PATTERN_KEY = PARAMETERS.patternKey;

export const STEPS = PARAMETERS.numSteps;
export const CHOP_RATES = PARAMETER.chop.choices;
export const DELAY_DIVS = PARAMETER.div.choices;

// The parameter's place in the plug-in's list, as the host numbers it.
export const parameterIndex = (id) => PARAMETER[id].index;

// A parameter's range on the page: a choice ranges over its indexes.
export const rangeOf = (p) => (p.kind === "choice" ? [0, p.choices.length - 1] : p.range);

// Page range of every slider relay (every parameter but the switches), in the plug-in's units.
export const RANGES = Object.fromEntries(PARAMETER_LIST.filter((p) => p.kind !== "switch").map((p) => [p.id, rangeOf(p)]));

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
export const DEFAULTS = Object.fromEntries(PARAMETER_LIST.map((p) => [p.id, p.default]));
const STEP_PARAMETERS = PARAMETER_LIST.filter((p) => p.step !== undefined).sort((a, b) => a.step - b.step);
export const stepId = (i) => STEP_PARAMETERS[i].id;
export const CHOICES = PARAMETER_LIST.filter((p) => p.kind === "choice").map((p) => p.id);
export const SWITCHES = PARAMETER_LIST.filter((p) => p.kind === "switch" && p.step === undefined).map((p) => p.id);
