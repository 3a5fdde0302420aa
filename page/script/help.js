// The learn strip, help mode with its hover ring, the guide button and the nine-step guide.

import { LEARN, GUIDE, GUIDE_LOW_IDS } from "./texts.js";
import { $ } from "./dom.js";
import { state, updateState, subscribe, notify } from "./state.js";
import { savePref, requestResize } from "./bridge.js";
import { closeMenu } from "./presets.js";

let learnKey = "intro";
let clipWarning = false;
let highlighted = null;
let guideStep = 0;
let spotted = [];

const guideOpen = () => !$("guide").hidden;

// The strip explains what the pointer or the keyboard reached; null (it left with help off) keeps the text.
function focusLearn(key) {
  if (key === null) return;
  learnKey = key;
  renderLearn();
}

// Every title and text, laid invisibly under the shown ones (see the stylesheet), so the strip
// takes the size of its longest entry at any width.
export function buildLearnReserve() {
  for (const [kind, part] of [["k", 0], ["words", 1]]) {
    const reserve = document.createElement("div");
    reserve.className = "reserve " + kind;
    reserve.setAttribute("aria-hidden", "true");
    for (const entry of Object.values(LEARN)) {
      const line = document.createElement("span");
      line.textContent = entry[part];
      reserve.append(line);
    }
    $("learn").append(reserve);
  }
}

export function renderLearn() {
  const [title, text] = LEARN[clipWarning ? "clip" : learnKey] || LEARN.intro;
  $("learnKey").textContent = title;
  const p = $("learnText");
  p.textContent = text;
  p.classList.toggle("warn", clipWarning);
}

function setHighlight(el) {
  if (highlighted === el) return;
  if (highlighted) highlighted.classList.remove("hl");
  highlighted = el;
  if (el) el.classList.add("hl");
}

export function renderHelp() {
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
    updateState({ guideSeen: true, help: true });
    savePref("guideSeen", true);
    savePref("help", true);
    renderHelp();
    openGuide();
    return;
  }
  updateState({ help: !state.help });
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
  // The guide brings its own part of the page into view; focusing must not scroll elsewhere.
  $("guideNext").focus({ preventScroll: true });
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
  placeGuide();
}

const GUIDE_MARGIN = 16;

// When the whole window fits the view the dialog keeps its two places. When it does not (narrow
// views in a browser), the dialog goes where it and the spotlit parts take the least height
// without covering them (in a gap between them, or beside them on the side its usual place
// gives), and the two are scrolled into view together.
function placeGuide() {
  const guide = $("guide");
  const plugin = $("plugin");
  guide.style.top = "";
  guide.style.bottom = "";
  if (!spotted.length || plugin.getBoundingClientRect().height <= window.innerHeight) return;

  const origin = plugin.getBoundingClientRect().top + plugin.clientTop;
  const spans = spotted
    .map((el) => el.getBoundingClientRect())
    .map((r) => [r.top - origin, r.bottom - origin])
    .sort((a, b) => a[0] - b[0]);
  const first = spans[0][0];
  const last = Math.max(...spans.map(([, bottom]) => bottom));
  const height = guide.offsetHeight;
  const below = guide.classList.contains("low");

  const slots = below
    ? [last + GUIDE_MARGIN, first - GUIDE_MARGIN - height]
    : [first - GUIDE_MARGIN - height, last + GUIDE_MARGIN];
  let reach = spans[0][1];
  for (const [top, bottom] of spans.slice(1)) {
    if (top - reach >= height + 2 * GUIDE_MARGIN) slots.push((reach + top - height) / 2);
    reach = Math.max(reach, bottom);
  }
  const fitsWindow = (y) => y >= GUIDE_MARGIN && y + height <= plugin.clientHeight - GUIDE_MARGIN;
  const spanWith = (y) => Math.max(last, y + height) - Math.min(first, y);
  const top = slots.filter(fitsWindow).reduce((best, y) => (best === null || spanWith(y) < spanWith(best) ? y : best), null)
    ?? Math.max(GUIDE_MARGIN, Math.min(plugin.clientHeight - height - GUIDE_MARGIN, slots[0]));
  guide.style.top = top + "px";
  guide.style.bottom = "auto";

  const viewTop = Math.min(first, top) + origin;
  const viewBottom = Math.max(last, top + height) + origin;
  let scroll = 0;
  if (viewBottom - viewTop <= window.innerHeight - 2 * GUIDE_MARGIN) {
    if (viewTop < GUIDE_MARGIN) scroll = viewTop - GUIDE_MARGIN;
    else if (viewBottom > window.innerHeight - GUIDE_MARGIN) scroll = viewBottom - window.innerHeight + GUIDE_MARGIN;
  } else if (top > first) {
    // Too tall to show whole: the dialog, and the spotlit part above it as far as it goes.
    scroll = top + height + origin - window.innerHeight + GUIDE_MARGIN;
  } else {
    scroll = top + origin - GUIDE_MARGIN;
  }
  if (scroll) window.scrollBy(0, scroll);
}

export function wireHelp() {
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
    notify("learn", target.dataset.help);
  });
  plugin.addEventListener("pointerleave", () => {
    setHighlight(null);
    // With help off the hidden strip keeps its text for when it returns, but no label stays lit.
    notify("learn", state.help ? "intro" : null);
  });
  window.addEventListener("resize", () => {
    if (guideOpen()) placeGuide();
  });

  // An Escape that closes something is the page's; any other hands the focus back to the host (the editor
  // does that with every key the page leaves unused).
  document.addEventListener("keydown", (e) => {
    if (e.key !== "Escape") return;
    const menuOpen = !$("presetMenu").hidden;
    if (!menuOpen && !guideOpen()) return;
    e.preventDefault();
    closeMenu();
    if (guideOpen()) closeGuide();
  });
}

subscribe("learn", focusLearn);
subscribe("prefs", renderHelp);
subscribe("clipping", (on) => {
  clipWarning = on;
  renderLearn();
});
