// The learn strip, help mode with its hover ring, the guide button and the nine-step guide.

let learnKey = "intro";
let highlighted = null;
let guideStep = 0;
let spotted = [];

const guideOpen = () => !$("guide").hidden;

function focusLearn(key) {
  if (knobEls[learnKey]) knobEls[learnKey].wrap.classList.remove("active");
  learnKey = key;
  if (knobEls[key]) knobEls[key].wrap.classList.add("active");
  renderLearn();
}

function renderLearn() {
  const [title, text] = LEARN[clipping ? "clip" : learnKey] || LEARN.intro;
  $("learnKey").textContent = title;
  const p = $("learnText");
  p.textContent = text;
  p.classList.toggle("warn", clipping);
}

function setHighlight(el) {
  if (highlighted === el) return;
  if (highlighted) highlighted.classList.remove("hl");
  highlighted = el;
  if (el) el.classList.add("hl");
}

function renderHelp() {
  const btn = $("guideBtn");
  if (!state.guideSeen) {
    btn.textContent = "Cómo usar";
    btn.classList.remove("round");
    btn.setAttribute("aria-label", "Cómo usar");
    btn.removeAttribute("aria-pressed");
  } else {
    btn.textContent = "?";
    btn.classList.add("round");
    btn.setAttribute("aria-label", state.help ? "Apagar ayuda" : "Prender ayuda");
    btn.setAttribute("aria-pressed", String(state.help));
  }
  $("learn").hidden = !state.help;
  $("plugin").classList.toggle("help-on", state.help);
  if (!state.help) setHighlight(null);
  requestResize();
}

function clickGuideButton() {
  if (!state.guideSeen) {
    state = { ...state, guideSeen: true, help: true };
    savePref("guideSeen", true);
    savePref("help", true);
    renderHelp();
    openGuide();
    return;
  }
  state = { ...state, help: !state.help };
  savePref("help", state.help);
  renderHelp();
}

// ---- Guide ----
function openGuide() {
  guideStep = 0;
  $("guide").hidden = false;
  $("plugin").classList.add("guiding");
  setHighlight(null);
  renderGuide();
  $("guideNext").focus();
}

function closeGuide() {
  $("guide").hidden = true;
  $("plugin").classList.remove("guiding");
  spotted.forEach((el) => el.classList.remove("spot"));
  spotted = [];
  $("guideBtn").focus();
}

function renderGuide() {
  const step = GUIDE[guideStep];
  spotted.forEach((el) => el.classList.remove("spot"));
  spotted = step.spot.map((id) => $(id)).filter(Boolean);
  spotted.forEach((el) => el.classList.add("spot"));

  $("guide").classList.toggle("low", step.spot.some((id) => GUIDE_LOW_IDS.includes(id)));
  $("guideCount").textContent = "PASO " + (guideStep + 1) + " DE " + GUIDE.length;
  $("guideTitle").textContent = step.title;
  $("guideText").textContent = step.text;

  const dots = $("guideDots");
  dots.textContent = "";
  GUIDE.forEach((_, i) => {
    const dot = document.createElement("i");
    if (i <= guideStep) dot.className = "on";
    dots.append(dot);
  });

  $("guidePrev").disabled = guideStep === 0;
  $("guideNext").textContent = guideStep === GUIDE.length - 1 ? "Listo" : "Siguiente";
}

function wireHelp() {
  const plugin = $("plugin");
  $("guideBtn").addEventListener("click", clickGuideButton);
  $("learnGuide").addEventListener("click", openGuide);
  $("guideClose").addEventListener("click", closeGuide);
  $("guidePrev").addEventListener("click", () => {
    if (guideStep > 0) guideStep--;
    renderGuide();
  });
  $("guideNext").addEventListener("click", () => {
    if (guideStep >= GUIDE.length - 1) {
      closeGuide();
      return;
    }
    guideStep++;
    renderGuide();
  });

  plugin.addEventListener("pointerover", (e) => {
    if (!state.help || guideOpen()) return;
    const target = e.target instanceof Element ? e.target.closest("[data-help]") : null;
    if (!target || !plugin.contains(target)) return;
    setHighlight(target);
    focusLearn(target.dataset.help);
  });
  plugin.addEventListener("pointerleave", () => {
    setHighlight(null);
    if (state.help) focusLearn("intro");
  });

  document.addEventListener("keydown", (e) => {
    if (e.key !== "Escape") return;
    closeMenu();
    if (guideOpen()) closeGuide();
  });
}
