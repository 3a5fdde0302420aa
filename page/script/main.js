// Start-up, in order, once the document is parsed. The views are imported in the order they hear the news
// they subscribe to.

import { KNOBS } from "./knob-rows.js";
import { $ } from "./dom.js";
import { setSource } from "./state.js";
import { inPlugin, loadBrowserPrefs, applyPrefs, connectPlugin, requestResize } from "./bridge.js";
import "./status.js";
import { buildKnobs, renderKnob, wireSwitches, renderBypass } from "./knobs.js";
import { buildPattern, renderPattern, renderGate } from "./pattern.js";
import { renderPresetLabel, renderMenu, wirePresets } from "./presets.js";
import { setupScope } from "./scope.js";
import { buildMeterScale } from "./meter.js";
import { requestDraw } from "./frames.js";
import { buildLearnReserve, renderLearn, renderHelp, wireHelp } from "./help.js";
import { setupPlayer } from "./player.js";

function reportPageError(message, line) {
  setSource("Error en la interfaz: cierra y abre el plugin");
  console.error("YW Tindrel: " + message + (line ? " (línea " + line + ")" : ""));
}

window.addEventListener("error", (e) => reportPageError(e.message, e.lineno));
window.addEventListener("unhandledrejection", (e) => {
  const reason = e.reason;
  reportPageError(reason && reason.message ? reason.message : String(reason), 0);
});

function start() {
  buildKnobs();
  buildPattern();
  buildMeterScale();
  buildLearnReserve();
  setupScope(requestDraw);

  KNOBS.forEach((cfg) => renderKnob(cfg.key));
  renderGate();
  renderPattern();
  renderBypass();
  renderPresetLabel();
  renderMenu();
  renderLearn();

  wireSwitches();
  wirePresets();
  wireHelp();
  setupPlayer();

  if (!inPlugin()) applyPrefs(loadBrowserPrefs());
  else renderHelp();

  new ResizeObserver(() => requestResize()).observe($("plugin"));

  if (inPlugin()) {
    document.body.classList.add("in-plugin");
    setSource("En vivo");
  }
  connectPlugin();
  requestDraw();
}

start();
