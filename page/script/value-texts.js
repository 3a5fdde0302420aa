// How a parameter's value reads on the page: a choice as its name, a continuous value by the text kind its
// manifest row gives.

import { attackMs, releaseMs, lowPassHz, highPassHz, FILTER_DEAD_ZONE } from "./curves.js";

const percent = (v) => Math.round(v * 100) + "%";

function hertz(f) {
  return (f >= 1000 ? (f / 1000).toFixed(1) + "k" : String(Math.round(f))) + "Hz";
}

function filter(v) {
  if (Math.abs(v) < FILTER_DEAD_ZONE) return "OFF";
  if (v < 0) return "LP " + hertz(lowPassHz(v));
  return "HP " + hertz(highPassHz(v));
}

// The plain number with its sign, to a tenth, and its unit.
const signedNumber = (unit) => (v) => {
  const r = Math.round(v * 10) / 10;
  return (r > 0 ? "+" : "") + (r === 0 ? 0 : r).toFixed(1) + (unit ? " " + unit : "");
};

// The function that gives a parameter's value as text.
export function valueTextOf(parameter) {
  if (parameter.kind === "choice") return (v) => parameter.choices[Math.round(v)];
  switch (parameter.textKind) {
    case "percent": return percent;
    case "filter": return filter;
    case "attackMs": return (v) => attackMs(v).toFixed(1) + " ms";
    case "releaseMs": return (v) => Math.round(releaseMs(v)) + " ms";
    default: return signedNumber(parameter.label); // "number", with its unit
  }
}
