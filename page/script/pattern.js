// The 16 step buttons, the running-step mark, and the gate row with its step-shape drawing.

import { STEPS, CHOP_RATES, stepId } from "./parameters.js";
import { $, markParameter } from "./dom.js";
import { state, subscribe, notify, setPattern } from "./state.js";

let currentStep = 0;
const stepButtons = [];

export function buildPattern() {
  const host = $("pattern");
  for (let i = 0; i < STEPS; i++) {
    const b = document.createElement("button");
    b.type = "button";
    b.setAttribute("aria-label", "Paso " + (i + 1));
    b.setAttribute("aria-pressed", "false");
    markParameter(b, stepId(i));
    b.addEventListener("click", () => clickStep(i));
    b.addEventListener("pointerenter", () => notify("learn", "pattern"));
    host.append(b);
    stepButtons.push(b);
  }
}

function clickStep(i) {
  const pattern = state.pattern.slice();
  pattern[i] = !pattern[i];
  setPattern(pattern);
  notify("learn", "pattern");
}

function patternLabel() {
  if (!state.gate) return "Gate apagado";
  if (state.chop === 0) return "Chop apagado";
  return "16 pasos · " + CHOP_RATES[state.chop] + (state.triplet ? " tresillo" : "");
}

export function renderPattern() {
  stepButtons.forEach((b, i) => b.setAttribute("aria-pressed", String(state.pattern[i])));
  $("pattern").classList.toggle("off", !(state.chop > 0 && state.gate));
  $("patternRate").textContent = patternLabel();
}

// Called every frame; touches the DOM only when the playing step moves.
export function updateCurrentStep(step) {
  const s = ((Math.floor(step) % STEPS) + STEPS) % STEPS;
  if (s === currentStep && (state.chop > 0) === stepButtons[s].classList.contains("now")) return;
  stepButtons[currentStep].classList.remove("now");
  currentStep = s;
  if (state.chop > 0) stepButtons[s].classList.add("now");
}

export const runningStep = () => currentStep;

// Each step button's column, { x, w }, in pixels from the left edge of `box` (a bounding rectangle).
export function stepColumnsIn(box) {
  return stepButtons.map((b) => {
    const r = b.getBoundingClientRect();
    return { x: r.left - box.left, w: r.width };
  });
}

function envelopePath() {
  const a = 4 + state.attack * state.attack * 40;
  const r = 4 + state.release * state.release * 44;
  const floor = 4 + state.depth * 36;
  const pts = [[2, floor], [2 + a, 4], [66, 4], [66 + r, floor], [118, floor], [118, 42], [2, 42]];
  return "M" + pts.map(([x, y]) => `${+x.toFixed(2)} ${+y.toFixed(2)}`).join("L") + "Z";
}

export function renderGate() {
  $("gateToggle").setAttribute("aria-pressed", String(state.gate));
  $("tripletToggle").setAttribute("aria-pressed", String(state.triplet));
  $("gateBox").classList.toggle("off", !state.gate);
  $("envPath").setAttribute("d", envelopePath());
}

// The gate row draws the step shape from these.
const SHAPE_KEYS = ["depth", "attack", "release", "swing"];

subscribe("param", (key) => {
  if (key === "chop") renderPattern();
  if (SHAPE_KEYS.includes(key)) renderGate();
});
subscribe("toggle", () => {
  renderGate();
  renderPattern();
});
subscribe("pattern", renderPattern);
