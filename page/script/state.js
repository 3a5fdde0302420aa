// The displayed state: the record, the one setter for each kind of change, and the news through which every
// change reaches the views and the plug-in's bridge.

import { DEFAULTS, stepId } from "./parameters.js";
import { PRESETS, DEFAULT_PRESET, patternFromString } from "./preset-list.js";
import { SILENT_READING } from "./meter-reading.js";

// ---- Telling the views ----
// State names no view: each view subscribes, when its module runs, to the kinds of news it shows,
// and hears them in the order the modules run (the order main.js imports them). The kinds, with
// what comes with them:
//   toPlugin ({ id, value }): the page, not the plug-in, set a parameter (a step by its relay id): the plug-in
//     must hear of it; told before the news of the change itself
//   param (key), toggle (key), pattern, bypass: a value in the state record changed
//   fromHost: the plug-in sent a setting, whether or not it changed anything
//   signal (the readings before): new meter readings
//   bridge: the plug-in's bridge came up (bridge.live) or failed to
//   playing: the page alone started or stopped playing its own engine (enginePlaying)
//   tempo: the tempo changed (state.bpm)
//   source: the source tag's text changed (state.source)
//   prefs: the preferences were applied to the state record
//   learn (key): the pointer or the keyboard reached something the learn strip explains;
//     null when it left with help off (the hidden strip keeps its text)
//   clipping (on): the output started or stopped clipping
const subscribers = {
  toPlugin: [], param: [], toggle: [], pattern: [], bypass: [], fromHost: [], signal: [], bridge: [], playing: [],
  tempo: [], source: [], prefs: [], learn: [], clipping: [],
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
  ...initialPreset.numbers,
  ...initialPreset.switches,
  out: DEFAULTS.out,
  pattern: patternFromString(initialPreset.pattern),
  preset: DEFAULT_PRESET,
  edited: false,
  help: true,
  guideSeen: false,
  bypass: DEFAULTS.bypass,
  bpm: 124,
};

// For the entries that need no news of their own (the preset shown, the help preferences).
export function updateState(changes) {
  state = { ...state, ...changes };
}

// Alone in a browser, the page can play the plug-in's engine itself (player.js); its readings then take the
// simulated voice's place, as the plug-in's do inside it.
export let enginePlaying = false;

export function setEnginePlaying(on) {
  enginePlaying = on;
  notify("playing");
}

// Latest meter readings: from the plug-in when live, from the simulated voice otherwise.
export let signal = SILENT_READING;

export function setSignal(readings) {
  signal = readings;
}

// ---- The ways to change a control ----
// `fromHost`: the plug-in's own setting, not sent back; `fromPreset`: a preset's, which leaves the preset unedited.
export function setParam(key, value, opts = {}) {
  // Also swallows the plug-in's echo of a value the page just sent.
  if (state[key] === value) return;
  const keepEdited = opts.fromPreset || opts.fromHost;
  state = { ...state, [key]: value, edited: keepEdited ? state.edited : true };
  if (!opts.fromHost) notify("toPlugin", { id: key, value });
  notify("param", key);
}

export function setToggle(key, on, opts = {}) {
  if (state[key] === on) return;
  const keepEdited = opts.fromPreset || opts.fromHost;
  state = { ...state, [key]: on, edited: keepEdited ? state.edited : true };
  if (!opts.fromHost) notify("toPlugin", { id: key, value: on });
  notify("toggle", key);
}

export function setPattern(pattern, opts = {}) {
  if (!opts.fromHost) {
    pattern.forEach((on, i) => {
      if (on !== state.pattern[i]) notify("toPlugin", { id: stepId(i), value: on });
    });
  }
  const keepEdited = opts.fromPreset || opts.fromHost;
  state = { ...state, pattern: pattern.slice(), edited: keepEdited ? state.edited : true };
  notify("pattern");
}

export function setBypass(on, opts = {}) {
  state = { ...state, bypass: on };
  if (!opts.fromHost) notify("toPlugin", { id: "bypass", value: on });
  notify("bypass");
}

// The tempo the chip shows: the host's, from the meter readings, or alone in a browser the one set on the chip.
export function setTempo(bpm) {
  state = { ...state, bpm };
  notify("tempo");
}

// Where the signal comes from, as the source tag says it.
export function setSource(text) {
  state = { ...state, source: text };
  notify("source");
}
