// Start-up, in order, once the document is parsed.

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
  setupScope();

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

  if (!inPlugin()) applyPrefs(loadBrowserPrefs());
  else renderHelp();

  new ResizeObserver(() => requestResize()).observe($("plugin"));

  connectPlugin();
  requestDraw();
}

start();
