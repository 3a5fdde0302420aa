// The page's knobs, from the parameters file: each parameter that has a knob, in the row its manifest row
// names and in the manifest's order, with its caption, range, reset value and value text. A new parameter with
// a knob needs nothing here.

import { PARAMETER_LIST, rangeOf } from "./parameters.js";
import { valueTextOf } from "./value-texts.js";

// Each row's place on the page (an element id); the main row's knobs are large, the others small.
export const KNOB_ROWS = [
  { group: "main", place: "knobs", small: false },
  { group: "gate", place: "gateKnobs", small: true },
  { group: "output", place: "outKnob", small: true },
];

// The choice a knob carries under it as a button, shown and stepped there (the delay's figure), with the
// button's name for assistive technology.
const FIGURE_UNDER = { delay: { key: "div", name: "Cambiar figura del delay" } };

function knobOf(parameter) {
  const [min, max] = rangeOf(parameter);
  // A knob centred on zero draws its arc from the centre and resets there, where it is out of the sound (the
  // filter), rather than to the plug-in's start value.
  const bipolar = min === -max;
  return {
    key: parameter.id,
    group: parameter.knob.group,
    label: parameter.knob.label,
    min,
    max,
    reset: bipolar ? 0 : parameter.default,
    valueText: valueTextOf(parameter),
    stepped: parameter.kind === "choice",
    bipolar,
    figure: FIGURE_UNDER[parameter.id],
  };
}

export const KNOBS = PARAMETER_LIST.filter((p) => p.knob).map(knobOf);

export const knobsIn = (group) => KNOBS.filter((k) => k.group === group);
