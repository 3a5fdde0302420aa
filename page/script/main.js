// Start-up, in order, once the document is parsed. The views are imported in the order they hear the news
// they subscribe to.

import { ALL_KNOBS } from "./tables.js";
import { $, inPlugin, setSourceTag, loadBrowserPrefs, applyPrefs, connectPlugin, requestResize } from "./state.js";
import { buildKnobs, renderKnob, wireSwitches, renderBypass } from "./knobs.js";
import { buildPattern, renderPattern, renderGate } from "./pattern.js";
import { renderPresetLabel, renderMenu, wirePresets } from "./presets.js";
import { setupScope } from "./scope.js";
import { buildMeterScale } from "./meter.js";
import { requestDraw } from "./frames.js";
import { buildLearnReserve, renderLearn, renderHelp, wireHelp } from "./help.js";
import { setupPlayer } from "./player.js";

function reportPageError(message, line) {
  setSourceTag("Error en la interfaz: cierra y abre el plugin");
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

  ALL_KNOBS.forEach((cfg) => renderKnob(cfg.key));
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

  connectPlugin();
  requestDraw();
}

start();
