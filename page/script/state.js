// The displayed state, the one way each kind of change travels, and the plug-in bridge.

import { PRESETS, DEFAULT_PRESET, DEFAULTS, CHOICES, SWITCHES, patternFromString, RANGES, STEPS, PREF_KEY, stepId, normalised } from "./tables.js";

export const $ = (id) => document.getElementById(id);

// ---- Telling the views ----
// State names no view: each view subscribes, when its module runs, to the kinds of news it shows,
// and hears them in the order the modules run (the order main.js imports them). The kinds, with
// what comes with them:
//   param (key), toggle (key), pattern, bypass: a value in the state record changed
//   fromHost: the plug-in sent a setting, whether or not it changed anything
//   signal (the readings before): new meter readings
//   bridge: the plug-in's bridge came up (bridge.live) or failed to
//   playing: the page alone started or stopped playing its own engine (enginePlaying)
//   tempo: the tempo changed (state.bpm)
//   prefs: the preferences were applied to the state record
//   learn (key): the pointer or the keyboard reached something the learn strip explains;
//     null when it left with help off (the hidden strip keeps its text)
//   clipping (on): the output started or stopped clipping
const subscribers = {
  param: [], toggle: [], pattern: [], bypass: [], fromHost: [], signal: [], bridge: [], playing: [], tempo: [], prefs: [],
  learn: [], clipping: [],
};

export function subscribe(news, view) {
  subscribers[news].push(view);
}

export function notify(news, detail) {
  for (const view of subscribers[news]) view(detail);
}

const initialPreset = PRESETS[DEFAULT_PRESET];

// Every change replaces the record by a copy, so a snapshot taken earlier (the
// preset tween's start point) never moves under its holder.
export let state = {
  ...initialPreset.v,
  ...initialPreset.t,
  out: DEFAULTS.out,
  pattern: patternFromString(initialPreset.p),
  preset: DEFAULT_PRESET,
  edited: false,
  help: true,
  guideSeen: false,
  bypass: DEFAULTS.bypass,
  bpm: 124,
};

// For the views' own entries in the record (the preset shown, the help preferences).
export function updateState(changes) {
  state = { ...state, ...changes };
}

export const bridge = { live: false, sliders: {}, toggles: {}, native: {} };

// Alone in a browser, the page can play the plug-in's engine itself (player.js); its readings then take the
// simulated voice's place, as the plug-in's do inside it.
export let enginePlaying = false;

export function setEnginePlaying(on) {
  enginePlaying = on;
  notify("playing");
}

// Whether the readings come from an engine, the plug-in's or the page's own, rather than the simulated voice.
export const readingsLive = () => bridge.live || enginePlaying;

// Latest meter readings: from the plug-in when live, from the simulated voice otherwise.
export let signal = { pkL: 0, pkR: 0, rmsL: 0, rmsR: 0, step: 0 };

export function setSignal(readings) {
  signal = readings;
}

export const inPlugin = () => typeof window.__JUCE__ !== "undefined";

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
function send(key, value) {
  const slider = bridge.sliders[key];
  if (!slider) return;
  slider.setNormalisedValue(normalised(key, value));
}

function sendToggle(key, on) {
  const toggle = bridge.toggles[key];
  if (toggle) toggle.setValue(on);
}

const sendStep = (i, on) => sendToggle(stepId(i), on);

export function dragStart(key) {
  const slider = bridge.sliders[key];
  if (slider) slider.sliderDragStarted();
}

export function dragEnd(key) {
  const slider = bridge.sliders[key];
  if (slider) slider.sliderDragEnded();
}

// ---- The three ways to change a control ----
export function setParam(key, value, opts = {}) {
  // Also swallows the plug-in's echo of a value the page just sent.
  if (state[key] === value) return;
  const keepEdited = opts.fromPreset || opts.fromHost;
  state = { ...state, [key]: value, edited: keepEdited ? state.edited : true };
  if (!opts.fromHost) send(key, value);
  notify("param", key);
}

export function setToggle(key, on, opts = {}) {
  if (state[key] === on) return;
  const keepEdited = opts.fromPreset || opts.fromHost;
  state = { ...state, [key]: on, edited: keepEdited ? state.edited : true };
  if (!opts.fromHost) sendToggle(key, on);
  notify("toggle", key);
}

export function setPattern(pattern, opts = {}) {
  if (!opts.fromHost) {
    pattern.forEach((on, i) => {
      if (on !== state.pattern[i]) sendStep(i, on);
    });
  }
  const keepEdited = opts.fromPreset || opts.fromHost;
  state = { ...state, pattern: pattern.slice(), edited: keepEdited ? state.edited : true };
  notify("pattern");
}

export function toggleBypass() {
  state = { ...state, bypass: !state.bypass };
  sendToggle("bypass", state.bypass);
  notify("bypass");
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
  state = { ...state, bypass: !!bridge.toggles.bypass.getValue() };
  notify("bypass");
}

// A meter reading in the record of the plug-in's meter event, from the plug-in or the page's own engine.
export function takeMeterReading(event) {
  const e = event || {};
  const num = (x) => (Number.isFinite(x) ? x : 0);
  const previous = signal;
  signal = { pkL: num(e.pkL), pkR: num(e.pkR), rmsL: num(e.rmsL), rmsR: num(e.rmsR), step: num(e.step) };
  notify("signal", previous);
  const bpm = e.bpm;
  if (typeof bpm === "number" && Number.isFinite(bpm) && bpm !== 0 && Math.abs(bpm - state.bpm) > 0.01) setTempo(bpm);
}

// The tempo the chip shows: the host's, from the meter readings, or alone in a browser the one set on the chip.
export function setTempo(bpm) {
  state = { ...state, bpm };
  $("bpmVal").textContent = String(Math.round(bpm * 10) / 10);
  notify("tempo");
}

export function setSourceTag(text) {
  $("srcTag").textContent = text;
}

// JUCE's front-end library, served beside the page and loaded only inside the plug-in. Named by a
// variable so that the page build leaves it out of the bundle.
const JUCE_LIBRARY = "./juce/index.js";

export async function connectPlugin() {
  if (!inPlugin()) return;
  document.body.classList.add("in-plugin");
  setSourceTag("En vivo");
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

    applyPrefs(await bridge.native.getPrefs());
    window.__JUCE__.backend.addEventListener("ywMeter", takeMeterReading);
  } catch (err) {
    bridge.live = false;
    bridge.sliders = {};
    bridge.toggles = {};
    notify("bridge");
    setSourceTag("Sin conexión con el plugin");
    logFailure("no se pudo conectar con el plugin", err);
  }
}

// ---- Preferences ----
export function applyPrefs(prefs) {
  const p = prefs && typeof prefs === "object" ? prefs : {};
  state = { ...state, guideSeen: p.guideSeen === true, help: p.help !== false };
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
