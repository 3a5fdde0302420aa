// The SVG knobs, one for each parameter the parameters file gives a knob, and the three switches: building,
// drawing, and pointer, wheel and key handling.

import { PARAMETER } from "./parameters.js";
import { KNOBS, KNOB_ROWS, knobsIn } from "./knob-rows.js";
import { $, markParameter } from "./dom.js";
import { state, subscribe, notify, setParam, setToggle, setBypass } from "./state.js";
import { dragStart, dragEnd } from "./bridge.js";

const knobEls = {};

const DRAG_PX = 180;        // pointer travel that covers the whole range
const FINE_DRAG_PX = 600;   // the same with Shift held

function polar(angle) {
  const rad = ((angle - 90) * Math.PI) / 180;
  return [50 + 45 * Math.cos(rad), 50 + 45 * Math.sin(rad)];
}

// Arc on radius 45 between two angles (degrees, 0 at twelve o'clock, clockwise).
function arcPath(a0, a1) {
  if (Math.abs(a1 - a0) < 0.5) return "";
  const [x0, y0] = polar(a0);
  const [x1, y1] = polar(a1);
  const large = Math.abs(a1 - a0) > 180 ? 1 : 0;
  const sweep = a1 > a0 ? 1 : 0;
  return `M${x0.toFixed(2)} ${y0.toFixed(2)}A45 45 0 ${large} ${sweep} ${x1.toFixed(2)} ${y1.toFixed(2)}`;
}

function snap(cfg, v) {
  const clamped = Math.min(cfg.max, Math.max(cfg.min, v));
  return cfg.stepped ? Math.round(clamped) : clamped;
}

// The choices a figure button steps through.
const figureChoices = (cfg) => PARAMETER[cfg.figure.key].choices;

function buildKnob(cfg, host, small) {
  const wrap = document.createElement("div");
  wrap.className = small ? "knob small" : "knob";
  wrap.id = "knob-wrap-" + cfg.key;
  wrap.dataset.help = cfg.key;
  markParameter(wrap, cfg.key);

  const label = document.createElement("span");
  label.className = "label";
  label.id = "lbl-" + cfg.key;
  label.textContent = cfg.label;

  const dial = document.createElement("div");
  dial.className = "dial";
  dial.id = "knob-" + cfg.key;
  dial.tabIndex = 0;
  dial.setAttribute("role", "slider");
  dial.setAttribute("aria-labelledby", label.id);
  dial.setAttribute("aria-valuemin", String(cfg.min));
  dial.setAttribute("aria-valuemax", String(cfg.max));
  dial.innerHTML =
    `<svg viewBox="0 0 100 100" aria-hidden="true" focusable="false">` +
    `<path class="track" d="${arcPath(-135, 135)}"/>` +
    `<path class="arc" d=""/>` +
    `<circle class="ring" cx="50" cy="50" r="37"/>` +
    `<circle class="face" cx="50" cy="50" r="30"/>` +
    `<g class="rot" clip-path="url(#knobClip)">` +
    `<rect class="handle" x="40" y="10" width="20" height="80" rx="2"/>` +
    `<ellipse cx="50" cy="56" rx="9" ry="14" fill="url(#sheen)"/>` +
    `<line class="ptr" x1="50" y1="48" x2="50" y2="17"/>` +
    `</g></svg>`;

  const value = document.createElement("span");
  value.className = "value";

  wrap.append(label, dial, value);

  let sub = null;
  if (!small) {
    sub = document.createElement("button");
    sub.type = "button";
    sub.className = "sub";
    if (cfg.figure) {
      const { key, name } = cfg.figure;
      sub.setAttribute("aria-label", name);
      markParameter(sub, key);
      sub.addEventListener("click", () => {
        setParam(key, (state[key] + 1) % figureChoices(cfg).length);
        notify("learn", cfg.key);
      });
    } else {
      // Placeholder that keeps all the large knobs the same height.
      sub.classList.add("ghost");
      sub.tabIndex = -1;
      sub.setAttribute("aria-hidden", "true");
      sub.textContent = "·";
    }
    wrap.append(sub);
  }

  host.append(wrap);
  knobEls[cfg.key] = {
    cfg, wrap, dial, value, sub,
    arc: dial.querySelector(".arc"),
    rot: dial.querySelector(".rot"),
  };
  wireKnob(cfg, wrap, dial);
}

function wireKnob(cfg, wrap, dial) {
  const range = cfg.max - cfg.min;
  let drag = null;

  dial.addEventListener("pointerdown", (e) => {
    if (e.button !== 0) return;
    drag = { y: e.clientY, value: state[cfg.key] };
    dial.setPointerCapture(e.pointerId);
    notify("learn", cfg.key);
    dragStart(cfg.key);
  });
  dial.addEventListener("pointermove", (e) => {
    if (!drag) return;
    // Shift is read on every move, so the whole travel since the press is rescaled.
    const px = e.shiftKey ? FINE_DRAG_PX : DRAG_PX;
    setParam(cfg.key, snap(cfg, drag.value + ((drag.y - e.clientY) / px) * range));
  });
  const endDrag = () => {
    if (!drag) return;
    drag = null;
    dragEnd(cfg.key);
  };
  dial.addEventListener("pointerup", endDrag);
  dial.addEventListener("pointercancel", endDrag);
  dial.addEventListener("lostpointercapture", endDrag);

  dial.addEventListener("dblclick", () => setParam(cfg.key, cfg.reset));

  dial.addEventListener("wheel", (e) => {
    e.preventDefault();
    const v = cfg.stepped
      ? state[cfg.key] - Math.sign(e.deltaY)
      : state[cfg.key] - (e.deltaY / 1200) * range;
    setParam(cfg.key, snap(cfg, v));
    notify("learn", cfg.key);
  }, { passive: false });

  dial.addEventListener("keydown", (e) => {
    const step = cfg.stepped ? 1 : range / (e.shiftKey ? 100 : 25);
    const v = state[cfg.key];
    const next = {
      ArrowUp: v + step, ArrowRight: v + step,
      ArrowDown: v - step, ArrowLeft: v - step,
      PageUp: v + 4 * step, PageDown: v - 4 * step,
      Home: cfg.min, End: cfg.max,
    }[e.key];
    if (next === undefined) return;
    e.preventDefault();
    setParam(cfg.key, snap(cfg, next));
  });

  dial.addEventListener("focus", () => notify("learn", cfg.key));
  wrap.addEventListener("pointerenter", () => notify("learn", cfg.key));
}

export function renderKnob(key) {
  const k = knobEls[key];
  if (!k) return;
  const { cfg } = k;
  const v = state[key];
  const t = (v - cfg.min) / (cfg.max - cfg.min);
  const angle = -135 + t * 270;
  const start = cfg.bipolar ? 0 : -135;
  k.arc.setAttribute("d", angle < start ? arcPath(angle, start) : arcPath(start, angle));
  k.rot.setAttribute("transform", `rotate(${angle.toFixed(2)} 50 50)`);
  const text = cfg.valueText(v);
  k.value.textContent = text;
  k.dial.setAttribute("aria-valuenow", String(v));
  k.dial.setAttribute("aria-valuetext", text);
  if (cfg.figure) k.sub.textContent = figureChoices(cfg)[state[cfg.figure.key]] + " ▾";
}

// The knob the learn strip speaks of shows its label in fuchsia.
let markedKnob = null;

function markKnob(key) {
  if (markedKnob) markedKnob.wrap.classList.remove("active");
  markedKnob = knobEls[key] || null;
  if (markedKnob) markedKnob.wrap.classList.add("active");
}

// Each row in its place, its knobs in order; the stylesheet lays a row out in as many columns as it has knobs.
export function buildKnobs() {
  for (const { group, place, small } of KNOB_ROWS) {
    const host = $(place);
    const knobs = knobsIn(group);
    host.style.setProperty("--knob-columns", String(knobs.length));
    knobs.forEach((cfg) => buildKnob(cfg, host, small));
  }
}

export function wireSwitches() {
  markParameter($("gateToggle"), "gate");
  markParameter($("tripletToggle"), "triplet");
  markParameter($("bypassToggle"), "bypass");
  $("gateToggle").addEventListener("click", () => {
    setToggle("gate", !state.gate);
    notify("learn", "gate");
  });
  $("gateToggle").addEventListener("pointerenter", () => notify("learn", "gate"));
  $("tripletToggle").addEventListener("click", () => {
    setToggle("triplet", !state.triplet);
    notify("learn", "triplet");
  });
  $("tripletToggle").addEventListener("pointerenter", () => notify("learn", "triplet"));
  $("bypassToggle").addEventListener("click", () => setBypass(!state.bypass));
}

export function renderBypass() {
  $("bypassToggle").setAttribute("aria-pressed", String(state.bypass));
  $("plugin").classList.toggle("bypassed", state.bypass);
}

// A figure's change shows on the knob that carries it.
const knobCarrying = Object.fromEntries(KNOBS.filter((k) => k.figure).map((k) => [k.figure.key, k.key]));

subscribe("param", (key) => renderKnob(knobCarrying[key] || key));
subscribe("bypass", renderBypass);
subscribe("learn", markKnob);
