// The voice as five flowing lines over the step columns, with the running step's tint. The lines move
// one tick of the frame loop's clock at a time; drawing only writes to the page, it never reads layout.

import { STEPS } from "./parameters.js";
import { $, REDUCED } from "./dom.js";
import { state, signal } from "./state.js";
import { runningStep, stepColumnsIn } from "./pattern.js";

const VIS_LINES = 5;
// Ticks of the frame loop's clock the lines hold, oldest to newest, across the scope's width.
export const HISTORY = 220;
// How far the lines open for each delay figure.
const DELAY_SPREAD = [0.8, 0.9, 1, 1.1, 1.22];
const COLOR = { fuchsia: "#E879F9", panel: "#110F15" };
const RGB = { bone: "244,240,245", fuchsia: "232,121,249" };
// Below this the smoothed level adds less than a tenth of a pixel to the lines.
const LEVEL_FLOOR = 1e-3;
// With reduced motion the lines keep one fixed amplitude; starting the history there lets
// the single still frame drawn in a browser show it across the whole width.
const history = new Float32Array(HISTORY).fill(REDUCED ? 0.5 : 0);
let historyHead = 0;      // oldest sample, next to be overwritten
let visLevel = 0;
// The lines drift with the voice and come to rest once the scope holds only silence.
let phase = 0;
let drift = 0;
let quietTicks = HISTORY;

let canvas = null;
let ctx = null;
let W = 0;
let H = 0;
let dpr = 1;
let sizeDirty = true;
// Set when the scope must be drawn again though neither the settings nor the lines moved.
let scopeStale = true;
// The sixteen step buttons' columns in canvas pixels ({ x, w }), measured when anything resizes, and
// the running step's tint, which lies over the canvas so that a step change never redraws it: one still
// column over each step, of which only the running one is coloured. The web view repaints just the two
// columns whose colour changed, where moving or resizing a single tint would lay out and repaint the stage.
let columns = [];
let tints = null;
let tintColumns = [];
let tintedColumn = null;
const TINT = "rgba(232,121,249,.10)";

// Points of the centre line and their opening, reused every frame.
const MAX_POINTS = 2048;
const ptY = new Float32Array(MAX_POINTS);
const ptA = new Float32Array(MAX_POINTS);
const ptSpread = new Float32Array(MAX_POINTS);

function readColors() {
  const css = getComputedStyle(document.documentElement);
  COLOR.fuchsia = css.getPropertyValue("--fuchsia").trim() || COLOR.fuchsia;
  COLOR.panel = css.getPropertyValue("--panel").trim() || COLOR.panel;
}

function measureCanvas() {
  const rect = canvas.getBoundingClientRect();
  W = Math.max(1, Math.round(rect.width));
  H = Math.max(1, Math.round(rect.height));
  dpr = Math.min(2, window.devicePixelRatio || 1);
  sizeDirty = true;
}

// Layout is fresh when a size observer reports, so reading it here costs no extra layout.
function measureColumns() {
  const box = canvas.getBoundingClientRect();
  columns = stepColumnsIn(box);
  tints.style.top = canvas.offsetTop + "px";
  tints.style.left = canvas.offsetLeft + "px";
  tints.style.height = H + "px";
  tintColumns.forEach((tint, i) => {
    tint.style.left = (columns[i] ? columns[i].x : 0).toFixed(2) + "px";
    tint.style.width = (columns[i] ? columns[i].w : 0).toFixed(2) + "px";
  });
}

// `redraw` asks the frame loop for a frame.
export function setupScope(redraw) {
  canvas = $("scope");
  ctx = canvas.getContext("2d");
  // Left out of the page while no step is tinted, so that it never paints, not even under the bypass's fade.
  tints = document.createElement("div");
  tints.setAttribute("aria-hidden", "true");
  tints.style.cssText = "position:absolute;left:0;top:0;right:0;height:0;pointer-events:none;display:none";
  tintColumns = Array.from({ length: STEPS }, () => {
    const tint = document.createElement("div");
    tint.style.cssText = "position:absolute;left:0;top:0;bottom:0;width:0;background:transparent";
    return tints.appendChild(tint);
  });
  canvas.after(tints);
  readColors();
  measureCanvas();
  measureColumns();
  // The observer hands over the new size; the canvas itself is resized inside the loop.
  const observer = new ResizeObserver(() => {
    measureCanvas();
    measureColumns();
    redraw();
  });
  observer.observe(canvas);
  observer.observe($("pattern"));
}

function historyAt(u) {
  const f = Math.min(1, Math.max(0, u)) * (HISTORY - 1);
  const i = Math.floor(f);
  const w = f - i;
  const a = history[(historyHead + i) % HISTORY];
  const b = history[(historyHead + Math.min(i + 1, HISTORY - 1)) % HISTORY];
  return a + (b - a) * w;
}

function waveShape(theta, bright, thin, k, norm) {
  const y = Math.sin(theta) * thin * 0.9 + Math.sin(3 * theta) * 0.12 * bright + Math.sin(7 * theta) * 0.04 * bright;
  return Math.tanh(k * y) / norm;
}

// The rows (CSS pixels, top and bottom) that the lines and their glow covered when last drawn.
let inkRows = null;

// The rows this drawing of the lines and their glow can touch: the bundle's extent, the widest line's
// half width and its smoothing, and for the glow its blur (a shadow fades out within three standard
// deviations, 1.5 × its blur, given a little more here) and a pixel or two of the small canvas it is
// stretched from.
function inkRowsOf(n, glowBlur) {
  let top = Infinity;
  let bottom = -Infinity;
  for (let i = 0; i < n; i++) {
    const half = 0.5 * ptSpread[i];
    top = Math.min(top, ptY[i] - half);
    bottom = Math.max(bottom, ptY[i] + half);
  }
  const reach = 3 + (glowBlur > 0 ? 2 * glowBlur + 2 * GLOW_SCALE : 0);
  return { top: top - reach, bottom: bottom + reach };
}

// Draws the scope whole, or with `whole` false only the band of rows where the lines were or are now:
// everything else on the canvas (grid, shaded steps, empty panel) is as the last drawing left it. The web
// view copies and blends only what a drawing touched into its next frame, so every call keeps to the band.
function drawScope(whole) {
  if (sizeDirty) {
    canvas.width = Math.round(W * dpr);
    canvas.height = Math.round(H * dpr);
    sizeDirty = false;
    whole = true;
  }
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  ctx.globalAlpha = 1;
  ctx.shadowBlur = 0;

  const s = state;
  const mid = H * 0.5;
  const A = H * 0.3;
  const cycles = 2.2;
  const spreadScale = s.bypass ? 0.35 : (0.55 + s.delay * 0.9) * DELAY_SPREAD[s.div];
  const hp = s.filter > 0 ? s.filter : 0;
  const bright = s.filter < 0 ? 1 + s.filter : 1;
  const thin = s.filter > 0 ? 1 - s.filter * 0.45 : 1;
  const k = 0.3 + s.drive * 3.5;
  const norm = Math.tanh(k);

  let n = 0;
  for (let x = 0; x <= W + 3 && n < MAX_POINTS; x += 3, n++) {
    const u = x / W;
    const a = A * (0.2 + 0.8 * Math.min(1, historyAt(u) * 1.7));
    const theta = 2 * Math.PI * cycles * u + phase;
    ptA[n] = a;
    ptY[n] = mid - a * waveShape(theta, bright, thin, k, norm);
  }
  const maxSlope = (A * 2 * Math.PI * cycles) / W;
  for (let i = 0; i < n; i++) {
    const prev = i > 0 ? i - 1 : i;
    const next = i < n - 1 ? i + 1 : i;
    const dx = (next - prev) * 3 || 1;
    const slope = Math.abs(ptY[next] - ptY[prev]) / dx;
    ptSpread[i] = ptA[i] * (0.32 + 0.9 * Math.min(1, slope / maxSlope)) * spreadScale;
  }

  const glowBlur = !s.bypass && s.reverb > 0.02 ? s.reverb * 24 : 0;
  const ink = inkRowsOf(n, glowBlur);
  const from = whole || !inkRows ? 0 : Math.max(0, Math.min(inkRows.top, ink.top));
  const to = whole || !inkRows ? H : Math.min(H, Math.max(inkRows.bottom, ink.bottom));
  inkRows = ink;
  // Whole device pixels, so that the clip's edge blends nothing.
  const top = Math.floor(from * dpr) / dpr;
  const height = Math.ceil(to * dpr) / dpr - top;
  ctx.save();
  ctx.beginPath();
  ctx.rect(0, top, W, height);
  ctx.clip();
  ctx.clearRect(0, top, W, height);

  ctx.lineCap = "round";
  ctx.lineJoin = "round";
  if (glowBlur > 0) drawGlow(n, glowBlur, hp, top, height);
  for (let line = VIS_LINES - 1; line >= 0; line--) {
    const alpha = s.bypass ? 0.5 : line === 0 ? 1 : (1 - line / 5.5) * (0.4 + s.mix * 0.6);
    ctx.strokeStyle = `rgba(${line === 0 ? RGB.bone : RGB.fuchsia},${alpha})`;
    ctx.lineWidth = (line === 0 ? 3 : 2.3) * (1 - hp * 0.4);
    ctx.beginPath();
    traceLine(n, (line - 2) / 4);
    ctx.stroke();
  }
  fadeEdges(top, height);
  drawGrid(top, top + height);

  // Closed steps are shaded over their buttons' columns; neighbours share one block.
  if (showsSteps()) {
    ctx.fillStyle = COLOR.panel;
    ctx.globalAlpha = 0.6 * s.depth;
    for (let i = 0; i < STEPS; i++) {
      if (s.pattern[i]) continue;
      let last = i;
      while (last + 1 < STEPS && !s.pattern[last + 1]) last++;
      ctx.fillRect(columns[i].x, top, columns[last].x + columns[last].w - columns[i].x, height);
      i = last;
    }
    ctx.globalAlpha = 1;
  }
  ctx.restore();
}

const showsSteps = () => !state.bypass && state.chop > 0 && state.gate && columns.length === STEPS;

function placeStepTint() {
  const tint = !REDUCED && showsSteps() ? tintColumns[runningStep()] : null;
  if (tint === tintedColumn) return;
  if (tintedColumn) tintedColumn.style.backgroundColor = "transparent";
  if (tint) tint.style.backgroundColor = TINT;
  if (!tint !== !tintedColumn) tints.style.display = tint ? "block" : "none";
  tintedColumn = tint;
}

// The lines (and their glow) fade out towards both edges, fully there from 8 % to 92 %.
// Fading what is drawn so far, once, looks the same as a fading gradient on every line
// and costs a fraction of it on a software canvas.
let edgeMasks = null;

function fadeEdges(top, height) {
  if (!edgeMasks || edgeMasks.w !== W) {
    const left = ctx.createLinearGradient(0, 0, W * 0.08, 0);
    left.addColorStop(0, "rgba(0,0,0,1)");
    left.addColorStop(1, "rgba(0,0,0,0)");
    const right = ctx.createLinearGradient(W * 0.92, 0, W, 0);
    right.addColorStop(0, "rgba(0,0,0,0)");
    right.addColorStop(1, "rgba(0,0,0,1)");
    edgeMasks = { w: W, left, right };
  }
  ctx.globalCompositeOperation = "destination-out";
  ctx.fillStyle = edgeMasks.left;
  ctx.fillRect(0, top, W * 0.08, height);
  ctx.fillStyle = edgeMasks.right;
  ctx.fillRect(W * 0.92, top, W * 0.08 + 1, height);
  ctx.globalCompositeOperation = "source-over";
}

// The lines between the step buttons' columns, slipped in beneath the lines.
function drawGrid(top, bottom) {
  const from = Math.max(18, top);
  const to = Math.min(H - 8, bottom);
  if (columns.length !== STEPS || from >= to) return;
  ctx.globalCompositeOperation = "destination-over";
  ctx.strokeStyle = "rgba(244,240,245,.05)";
  ctx.lineWidth = 1;
  ctx.beginPath();
  for (let i = 1; i < STEPS; i++) {
    const x = Math.floor((columns[i - 1].x + columns[i - 1].w + columns[i].x) / 2) + 0.5;
    ctx.moveTo(x, from);
    ctx.lineTo(x, to);
  }
  ctx.stroke();
  ctx.globalCompositeOperation = "source-over";
}

// One line of the bundle: the centre line moved by its share of the opening.
function traceLine(n, offset) {
  for (let i = 0; i < n; i++) {
    const y = ptY[i] + offset * ptSpread[i];
    if (i === 0) ctx.moveTo(0, y);
    else ctx.lineTo(i * 3, y);
  }
}

// The reverb glow. Blurring is by far the dearest part of a frame on a software canvas, so
// the five lines are blurred together, once, at a quarter of the scope's size in CSS pixels,
// whatever the display scale, and the soft result is stretched back over the scope: a glow has
// no detail to lose, and a finer display would only make it four times dearer.
const GLOW_SCALE = 4;
let glowCanvas = null;
let glowCtx = null;

function drawGlow(n, blur, hp, top, height) {
  const gw = Math.ceil(W / GLOW_SCALE);
  const gh = Math.ceil(H / GLOW_SCALE);
  if (!glowCanvas) {
    glowCanvas = document.createElement("canvas");
    glowCtx = glowCanvas.getContext("2d");
  }
  if (glowCanvas.width !== gw || glowCanvas.height !== gh) {
    glowCanvas.width = gw;
    glowCanvas.height = gh;
  }
  const g = glowCtx;
  const k = 1 / GLOW_SCALE;
  const shift = W + 50;
  g.setTransform(1, 0, 0, 1, 0, 0);
  g.clearRect(0, 0, gw, gh);
  g.setTransform(k, 0, 0, k, 0, 0);
  g.lineCap = "round";
  g.lineJoin = "round";
  // Stroked off to the left; only its shadow, thrown back by the same distance, lands.
  g.shadowColor = COLOR.fuchsia;
  g.shadowBlur = blur / GLOW_SCALE;
  g.shadowOffsetX = shift * k; // shadow offsets ignore the transform
  g.strokeStyle = `rgba(${RGB.fuchsia},.85)`;
  g.lineWidth = 2.6 * (1 - hp * 0.4);
  g.beginPath();
  for (let line = 0; line < VIS_LINES; line++) {
    const offset = (line - 2) / 4;
    for (let i = 0; i < n; i++) {
      const y = ptY[i] + offset * ptSpread[i];
      if (i === 0) g.moveTo(-shift, y);
      else g.lineTo(i * 3 - shift, y);
    }
  }
  g.stroke();
  // Only the band's rows, so the canvas counts no more than those as changed.
  ctx.drawImage(glowCanvas, 0, (top * gh) / H, gw, (height * gh) / H, 0, top, W, height);
}

// What the scope was last drawn from; any other value of these asks for a new drawing.
const SCENE_KEYS = ["bypass", "chop", "gate", "pattern", "depth", "delay", "div", "reverb", "filter", "drive", "mix"];
let drawnScene = null;

function sceneChanged() {
  const changed = !drawnScene || SCENE_KEYS.some((key) => drawnScene[key] !== state[key]);
  if (changed) drawnScene = state;
  return changed;
}

// One tick of the frame loop's clock, `ms` long: the history moves and the level smooths by a step.
export function tickLines(ms) {
  const level = Math.max(signal.rmsL, signal.rmsR) * 1.4;
  visLevel += (level - visLevel) * (level > visLevel ? 0.18 : 0.06);
  if (visLevel < LEVEL_FLOOR) visLevel = 0;
  history[historyHead] = REDUCED ? 0.5 : visLevel;
  historyHead = (historyHead + 1) % HISTORY;
  quietTicks = visLevel > 0 ? 0 : Math.min(quietTicks + 1, HISTORY);
  drift = quietTicks < HISTORY ? 1 : drift > 0.01 ? drift * 0.95 : 0;
  if (!REDUCED) phase += ms * 0.0016 * (state.bpm / 120) * drift;
}

// The lines scrolling or coming to rest.
export const linesMoving = () => !REDUCED && (quietTicks < HISTORY || drift > 0);

// Draws the scope when the settings, the lines or the size moved, and places the running step's tint;
// tells whether the scope was drawn.
export function drawScopeFrame(linesMoved) {
  const whole = sceneChanged() || sizeDirty || scopeStale;
  const moved = whole || linesMoved;
  scopeStale = false;
  if (moved) drawScope(whole);
  placeStepTint();
  return moved;
}

// Once connected, nothing the simulated voice left on the scope may show until the plug-in's first readings.
export function clearLines() {
  visLevel = 0;
  history.fill(REDUCED ? 0.5 : 0);
  quietTicks = HISTORY;
  drift = 0;
  scopeStale = true;
}
