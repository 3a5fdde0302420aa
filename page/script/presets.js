// Preset loading with its tween, matching against the table, the label, the arrows and the menu.

import { PRESETS, PRESET_NUMBERS, PRESET_SWITCHES, TWEENED, LEVELS, patternFromString } from "./preset-list.js";
import { $, REDUCED } from "./dom.js";
import { state, updateState, subscribe, setParam, setToggle, setPattern } from "./state.js";

const TWEEN_MS = 320;

let tween = null;   // { from, to, start, frame }

function loadPreset(i) {
  const index = ((Math.round(i) % PRESETS.length) + PRESETS.length) % PRESETS.length;
  const preset = PRESETS[index];
  updateState({ preset: index });

  // The choices and the switches switch at once; the other numbers glide below.
  for (const key of PRESET_NUMBERS) if (!TWEENED.includes(key)) setParam(key, preset.numbers[key], { fromPreset: true });
  for (const key of PRESET_SWITCHES) setToggle(key, preset.switches[key], { fromPreset: true });
  setPattern(patternFromString(preset.pattern), { fromPreset: true });

  // A second load mid-tween starts from wherever the first one has got to.
  const from = { ...state };
  if (tween) cancelAnimationFrame(tween.frame);
  tween = { from, to: preset.numbers, start: performance.now(), frame: 0 };
  tween.frame = requestAnimationFrame(stepTween);

  updateState({ edited: false });
  renderPresetLabel();
  renderMenu();
}

function stepTween(now) {
  if (!tween) return;
  const duration = REDUCED ? 0 : TWEEN_MS;
  const t = duration === 0 ? 1 : Math.min(1, Math.max(0, (now - tween.start) / duration));
  const e = 1 - Math.pow(1 - t, 3);
  for (const key of TWEENED) {
    const a = tween.from[key];
    const b = tween.to[key];
    setParam(key, t === 1 ? b : a + (b - a) * e, { fromPreset: true });
  }
  if (t < 1) {
    tween.frame = requestAnimationFrame(stepTween);
    return;
  }
  tween = null;
  updateState({ edited: false });
  renderPresetLabel();
}

function matchingPreset() {
  return PRESETS.findIndex((p) =>
    PRESET_NUMBERS.every((key) => Math.abs(p.numbers[key] - state[key]) < 0.005) &&
    PRESET_SWITCHES.every((key) => p.switches[key] === state[key]) &&
    Array.from(p.pattern).every((c, i) => (c === "x") === state.pattern[i]));
}

function syncPresetFromHost() {
  // While a load glides, the plug-in echoes each step of it back; those in-between
  // settings are ours and must not turn the preset into a custom one.
  if (!tween) {
    const match = matchingPreset();
    if (match >= 0) updateState({ preset: match, edited: false });
    else if (!state.edited) updateState({ preset: -1 });
  }
  renderPresetLabel();
  renderMenuMark();
}

function levelOf(preset) {
  return LEVELS.find((l) => l.id === preset.level);
}

export function renderPresetLabel() {
  const genre = $("presetGenre");
  const name = $("presetName");
  if (state.preset < 0) {
    genre.textContent = "Tu ajuste";
    name.textContent = "Personalizado";
    return;
  }
  const preset = PRESETS[state.preset];
  genre.textContent = "Intensidad · " + levelOf(preset).name;
  name.textContent = preset.name;
  if (state.edited) {
    const mark = document.createElement("em");
    mark.textContent = "*";
    name.append(" ", mark);
  }
}

// ---- Menu ----
function levelIcon(bars) {
  const icon = document.createElement("span");
  icon.className = "icon";
  icon.setAttribute("aria-hidden", "true");
  for (let b = 0; b < 4; b++) {
    const bar = document.createElement("i");
    if (b < bars) bar.className = "on";
    icon.append(bar);
  }
  return icon;
}

export function renderMenu() {
  const menu = $("presetMenu");
  menu.textContent = "";
  for (const level of LEVELS) {
    const col = document.createElement("section");
    col.className = "lvl";
    const head = document.createElement("h3");
    head.append(levelIcon(level.bars), level.name);
    col.append(head);
    PRESETS.forEach((p, i) => {
      if (p.level !== level.id) return;
      const entry = document.createElement("button");
      entry.type = "button";
      entry.textContent = p.name;
      entry.dataset.index = String(i);
      entry.addEventListener("click", () => {
        loadPreset(i);
        closeMenu();
      });
      col.append(entry);
    });
    menu.append(col);
  }
  renderMenuMark();
}

function renderMenuMark() {
  for (const entry of $("presetMenu").querySelectorAll("button[data-index]")) {
    if (Number(entry.dataset.index) === state.preset) entry.setAttribute("aria-current", "true");
    else entry.removeAttribute("aria-current");
  }
}

const MENU_GAP = 3;   // under a one-row bar this puts the menu 66 px from the window's top

// The bar wraps on narrow views: the menu hangs under its lowest item (on one row, the selector),
// so that it covers neither the selector nor a pill wrapped under it.
function placeMenu() {
  const plugin = $("plugin");
  const lowest = Math.max(...[...document.querySelectorAll(".bar > *")].map((el) => el.getBoundingClientRect().bottom));
  const top = lowest - plugin.getBoundingClientRect().top - plugin.clientTop;
  $("presetMenu").style.top = Math.round(top + MENU_GAP) + "px";
}

function openMenu() {
  placeMenu();
  $("presetMenu").hidden = false;
  $("presetBtn").setAttribute("aria-expanded", "true");
}

// The menu's entries as the keys walk them: column by column, top to bottom.
const menuColumns = () => [...$("presetMenu").querySelectorAll("section.lvl")].map((col) => [...col.querySelectorAll("button[data-index]")]);

// Opened from the keyboard, the menu takes the focus on the current preset (or the first one).
function focusMenu() {
  const menu = $("presetMenu");
  (menu.querySelector('button[aria-current="true"]') || menu.querySelector("button[data-index]")).focus();
}

// The keys of a menu: up and down walk the entries (wrapping), left and right go to the same row of the
// neighbouring level, Home and End to the first and last entry, Escape closes and goes back to the selector.
function menuKey(e) {
  const columns = menuColumns();
  const entries = columns.flat();
  const at = entries.indexOf(document.activeElement);
  if (e.key === "Escape") {
    // Used here, so the editor keeps the focus rather than handing it back to the host.
    e.preventDefault();
    closeMenu();
    $("presetBtn").focus();
    return;
  }
  let next = null;
  if (e.key === "ArrowDown") next = entries[(at + 1) % entries.length];
  else if (e.key === "ArrowUp") next = entries[(at - 1 + entries.length) % entries.length];
  else if (e.key === "Home") next = entries[0];
  else if (e.key === "End") next = entries[entries.length - 1];
  else if ((e.key === "ArrowRight" || e.key === "ArrowLeft") && at >= 0) {
    const col = columns.findIndex((c) => c.includes(entries[at]));
    const row = columns[col].indexOf(entries[at]);
    const to = columns[(col + (e.key === "ArrowRight" ? 1 : columns.length - 1)) % columns.length];
    next = to[Math.min(row, to.length - 1)];
  }
  if (!next) return;
  e.preventDefault();
  next.focus();
}

export function closeMenu() {
  $("presetMenu").hidden = true;
  $("presetBtn").setAttribute("aria-expanded", "false");
}

export function wirePresets() {
  // From a custom setting the arrows land on the last and the first preset.
  $("prevPreset").addEventListener("click", () =>
    loadPreset(state.preset < 0 ? PRESETS.length - 1 : state.preset - 1));
  $("nextPreset").addEventListener("click", () =>
    loadPreset(state.preset < 0 ? 0 : state.preset + 1));
  $("presetBtn").addEventListener("click", (e) => {
    if (!$("presetMenu").hidden) {
      closeMenu();
      return;
    }
    openMenu();
    // A click from Enter or space carries no pointer position: the keyboard goes on into the menu.
    if (e.detail === 0) focusMenu();
  });
  $("presetBtn").addEventListener("keydown", (e) => {
    if (e.key !== "ArrowDown" && e.key !== "ArrowUp") return;
    e.preventDefault();
    openMenu();
    focusMenu();
  });
  $("presetMenu").addEventListener("keydown", menuKey);
  window.addEventListener("resize", () => {
    if (!$("presetMenu").hidden) placeMenu();
  });
  document.addEventListener("click", (e) => {
    if ($("presetMenu").hidden) return;
    if ($("preset").contains(e.target) || $("presetMenu").contains(e.target)) return;
    closeMenu();
  });
}

subscribe("param", renderPresetLabel);
subscribe("toggle", renderPresetLabel);
subscribe("pattern", renderPresetLabel);
subscribe("fromHost", syncPresetFromHost);
