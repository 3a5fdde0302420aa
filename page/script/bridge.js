// The plug-in's bridge: connecting through JUCE's front-end library, sending the page's changes, taking the
// plug-in's settings and meter readings, the native functions, the preferences (the plug-in's or, alone in a
// browser, local storage) and the window height the page asks for.

import { RANGES, CHOICES, SWITCHES, STEPS, stepId, normalised } from "./parameters.js";
import { readingOf, tempoOf } from "./meter-reading.js";
import { CONTROL_PARAMETER_INDEX, $ } from "./dom.js";
import {
  state, updateState, subscribe, notify, enginePlaying, signal, setSignal, setParam, setToggle, setPattern,
  setBypass, setTempo, setSource,
} from "./state.js";

const PREF_KEY = "ywTindrel.prefs";

const bridge = { live: false, sliders: {}, toggles: {}, native: {} };

export const inPlugin = () => typeof window.__JUCE__ !== "undefined";

// Whether the readings come from an engine, the plug-in's or the page's own, rather than the simulated voice.
export const readingsLive = () => bridge.live || enginePlaying;

function logFailure(what, err) {
  console.error("YW Tindrel: " + what, err);
}

// Native calls answer with a promise; a failure is logged and otherwise ignored.
function callNative(fn, failure, ...args) {
  try {
    Promise.resolve(fn(...args)).catch((err) => logFailure(failure, err));
  } catch (err) {
    logFailure(failure, err);
  }
}

// ---- Page to plug-in ----
// A slider's value goes normalised over the page's range; a switch or a step as on or off.
function send({ id, value }) {
  const slider = bridge.sliders[id];
  if (slider) slider.setNormalisedValue(normalised(id, value));
  const toggle = bridge.toggles[id];
  if (toggle) toggle.setValue(value);
}

export function dragStart(key) {
  const slider = bridge.sliders[key];
  if (slider) slider.sliderDragStarted();
}

export function dragEnd(key) {
  const slider = bridge.sliders[key];
  if (slider) slider.sliderDragEnded();
}

// ---- Plug-in to page ----
function clampToRange(key, value) {
  const [min, max] = RANGES[key];
  const v = Math.min(max, Math.max(min, value));
  return CHOICES.includes(key) ? Math.round(v) : v;
}

function onHostSlider(key) {
  const value = Number(bridge.sliders[key].getScaledValue());
  if (!Number.isFinite(value)) return;
  setParam(key, clampToRange(key, value), { fromHost: true });
  notify("fromHost");
}

function onHostStep(i) {
  const pattern = state.pattern.slice();
  pattern[i] = !!bridge.toggles[stepId(i)].getValue();
  setPattern(pattern, { fromHost: true });
  notify("fromHost");
}

function onHostSwitch(key) {
  setToggle(key, !!bridge.toggles[key].getValue(), { fromHost: true });
  notify("fromHost");
}

function onHostBypass() {
  setBypass(!!bridge.toggles.bypass.getValue(), { fromHost: true });
}

// A meter event of the plug-in, or one the page's own engine stands for: new readings, and the host's tempo.
export function takeMeterReading(event) {
  const previous = signal;
  setSignal(readingOf(event));
  notify("signal", previous);
  const bpm = tempoOf(event);
  if (bpm !== null && Math.abs(bpm - state.bpm) > 0.01) setTempo(bpm);
}

// JUCE's front-end library, served beside the page and loaded only inside the plug-in. Named by a
// variable so that the page build leaves it out of the bundle.
const JUCE_LIBRARY = "./juce/index.js";

export async function connectPlugin() {
  if (!inPlugin()) return;
  try {
    const juce = await import(JUCE_LIBRARY);
    bridge.live = true;
    notify("bridge");
    bridge.native = {
      resize: juce.getNativeFunction("ywResize"),
      getPrefs: juce.getNativeFunction("ywGetPrefs"),
      setPref: juce.getNativeFunction("ywSetPref"),
    };

    // The library has just asked every relay for its current value; the answers
    // carry the project's settings, so every listener must be in place before
    // this function yields again.
    for (const key of Object.keys(RANGES)) {
      const slider = juce.getSliderState(key);
      bridge.sliders[key] = slider;
      // A range can arrive before the first value, and until then the twin holds a
      // placeholder 0 that must not be shown as the plug-in's value.
      let valueKnown = false;
      slider.valueChangedEvent.addListener(() => {
        valueKnown = true;
        onHostSlider(key);
      });
      slider.propertiesChangedEvent.addListener(() => {
        if (valueKnown) onHostSlider(key);
      });
    }
    for (let i = 0; i < STEPS; i++) {
      const toggle = juce.getToggleState(stepId(i));
      bridge.toggles[stepId(i)] = toggle;
      toggle.valueChangedEvent.addListener(() => onHostStep(i));
    }
    bridge.toggles.bypass = juce.getToggleState("bypass");
    bridge.toggles.bypass.valueChangedEvent.addListener(onHostBypass);
    // Bypass has its own way above; the other switches are set like any other.
    for (const key of SWITCHES.filter((k) => k !== "bypass")) {
      bridge.toggles[key] = juce.getToggleState(key);
      bridge.toggles[key].valueChangedEvent.addListener(() => onHostSwitch(key));
    }

    // The control under the pointer tells the editor its parameter (the views mark each control with its
    // index), so that a right click there opens the host's own menu for it.
    const controlUnderPointer = new juce.ControlParameterIndexUpdater(CONTROL_PARAMETER_INDEX);
    document.addEventListener("mousemove", (e) => controlUnderPointer.handleMouseMove(e));

    applyPrefs(await bridge.native.getPrefs());
    window.__JUCE__.backend.addEventListener("ywMeter", takeMeterReading);
  } catch (err) {
    bridge.live = false;
    bridge.sliders = {};
    bridge.toggles = {};
    notify("bridge");
    setSource("Sin conexión con el plugin");
    logFailure("no se pudo conectar con el plugin", err);
  }
}

// ---- Preferences ----
export function applyPrefs(prefs) {
  const p = prefs && typeof prefs === "object" ? prefs : {};
  updateState({ guideSeen: p.guideSeen === true, help: p.help !== false });
  notify("prefs");
}

export function loadBrowserPrefs() {
  try {
    const raw = window.localStorage.getItem(PREF_KEY);
    const parsed = raw === null ? {} : JSON.parse(raw);
    return parsed && typeof parsed === "object" && !Array.isArray(parsed) ? parsed : {};
  } catch {
    return {};
  }
}

export function savePref(key, value) {
  if (inPlugin()) {
    if (bridge.native.setPref) {
      callNative(bridge.native.setPref, "no se pudo guardar", key, value);
    }
    return;
  }
  try {
    const raw = window.localStorage.getItem(PREF_KEY);
    const prefs = raw === null ? {} : JSON.parse(raw);
    if (!prefs || typeof prefs !== "object" || Array.isArray(prefs)) return;
    prefs[key] = value;
    window.localStorage.setItem(PREF_KEY, JSON.stringify(prefs));
  } catch {
    // Storage blocked, full or holding something else: the value lasts while the page is open.
  }
}

// ---- Window height ----
let lastHeightSent = null;

export function requestResize() {
  if (!bridge.native.resize) return;
  // Measured now, not on the next frame: the host may pause frames while the window is behind.
  const height = Math.ceil($("plugin").getBoundingClientRect().height);
  if (height === lastHeightSent) return;
  lastHeightSent = height;
  callNative(bridge.native.resize, "no se pudo cambiar el tamaño", height);
}

subscribe("toPlugin", send);
