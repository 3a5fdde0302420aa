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

// Inside the plug-in, each knob carries its parameter's index, and the one under the pointer is reported to the
// editor as the pointer moves, so that a right-click there can open the host's own menu for that parameter.
const JUCE_LIBRARY = "./juce/index.js";
const CONTROL_PARAMETER_INDEX = "controlparameterindex";

async function reportControlUnderPointer() {
  if (!inPlugin()) return;
  let juce;
  try {
    juce = await import(JUCE_LIBRARY);
  } catch {
    return; // the bridge already says the plug-in cannot be reached
  }
  for (const cfg of ALL_KNOBS) {
    const slider = juce.getSliderState(cfg.key);
    const mark = () => $("knob-wrap-" + cfg.key).setAttribute(CONTROL_PARAMETER_INDEX, String(slider.properties.parameterIndex));
    mark();
    slider.propertiesChangedEvent.addListener(mark);
  }
  const controlUnderPointer = new juce.ControlParameterIndexUpdater(CONTROL_PARAMETER_INDEX);
  document.addEventListener("mousemove", (e) => controlUnderPointer.handleMouseMove(e));
}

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
  reportControlUnderPointer();
  requestDraw();
}

start();
