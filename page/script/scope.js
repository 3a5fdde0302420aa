// The voice as five flowing lines, the output meter, the simulated voice and the frame loop.
// The loop only writes to the page; it never reads layout.

const COLOR = { fuchsia: "#E879F9", panel: "#110F15" };
// With reduced motion the lines keep one fixed amplitude; starting the history there lets
// the single still frame drawn in a browser show it across the whole width.
const history = new Float32Array(HISTORY).fill(REDUCED ? 0.5 : 0);
let historyHead = 0;      // oldest sample, next to be overwritten
let visLevel = 0;
let peakHold = -60;
let clipUntil = 0;
let clipping = false;

let canvas = null;
let ctx = null;
let W = 0;
let H = 0;
let dpr = 1;
let sizeDirty = true;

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

function setupScope() {
  canvas = $("scope");
  ctx = canvas.getContext("2d");
  readColors();
  measureCanvas();
  // The observer hands over the new size; the canvas itself is resized inside the loop.
  new ResizeObserver((entries) => {
    const box = entries[entries.length - 1].contentRect;
    W = Math.max(1, Math.round(box.width));
    H = Math.max(1, Math.round(box.height));
    sizeDirty = true;
  }).observe(canvas);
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

function drawScope(t) {
  if (sizeDirty) {
    canvas.width = Math.round(W * dpr);
    canvas.height = Math.round(H * dpr);
    sizeDirty = false;
  }
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  ctx.clearRect(0, 0, W, H);

  ctx.globalAlpha = 1;
  ctx.shadowBlur = 0;

  const s = state;
  const mid = H * 0.5;
  const A = H * 0.3;
  const cycles = 2.2;
  const phase = REDUCED ? 0 : t * 0.0016 * s.bpm / 120;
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

  ctx.lineCap = "round";
  ctx.lineJoin = "round";
  if (!s.bypass && s.reverb > 0.02) drawGlow(n, s.reverb * 24, hp);
  for (let line = VIS_LINES - 1; line >= 0; line--) {
    const alpha = s.bypass ? 0.5 : line === 0 ? 1 : (1 - line / 5.5) * (0.4 + s.mix * 0.6);
    ctx.strokeStyle = `rgba(${line === 0 ? RGB.bone : RGB.fuchsia},${alpha})`;
    ctx.lineWidth = (line === 0 ? 3 : 2.3) * (1 - hp * 0.4);
    ctx.beginPath();
    traceLine(n, (line - 2) / 4);
    ctx.stroke();
  }
  fadeEdges();
  drawGrid();

  if (!s.bypass && s.chop > 0 && s.gate) {
    const sw = W / 16;
    ctx.fillStyle = COLOR.panel;
    ctx.globalAlpha = 0.6 * s.depth;
    for (let i = 0; i < STEPS; i++) {
      if (!s.pattern[i]) ctx.fillRect(i * sw, 0, sw, H);
    }
    ctx.globalAlpha = 1;
    if (!REDUCED) {
      ctx.fillStyle = "rgba(232,121,249,.10)";
      ctx.fillRect(currentStep * sw, 0, sw, H);
    }
  }
}

// The lines (and their glow) fade out towards both edges, fully there from 8 % to 92 %.
// Fading what is drawn so far, once, looks the same as a fading gradient on every line
// and costs a fraction of it on a software canvas.
let edgeMasks = null;

function fadeEdges() {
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
  ctx.fillRect(0, 0, W * 0.08, H);
  ctx.fillStyle = edgeMasks.right;
  ctx.fillRect(W * 0.92, 0, W * 0.08 + 1, H);
  ctx.globalCompositeOperation = "source-over";
}

// Sixteen columns matching the step buttons, slipped in beneath the lines.
function drawGrid() {
  ctx.globalCompositeOperation = "destination-over";
  ctx.strokeStyle = "rgba(244,240,245,.05)";
  ctx.lineWidth = 1;
  ctx.beginPath();
  for (let i = 1; i < 16; i++) {
    const x = Math.round((W / 16) * i) + 0.5;
    ctx.moveTo(x, 18);
    ctx.lineTo(x, H - 8);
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
// the five lines are blurred together, once, at a quarter of the size, and the soft result
// is stretched back over the scope: a glow has no detail to lose.
const GLOW_SCALE = 4;
let glowCanvas = null;
let glowCtx = null;

function drawGlow(n, blur, hp) {
  const gw = Math.ceil((W * dpr) / GLOW_SCALE);
  const gh = Math.ceil((H * dpr) / GLOW_SCALE);
  if (!glowCanvas) {
    glowCanvas = document.createElement("canvas");
    glowCtx = glowCanvas.getContext("2d");
  }
  if (glowCanvas.width !== gw || glowCanvas.height !== gh) {
    glowCanvas.width = gw;
    glowCanvas.height = gh;
  }
  const g = glowCtx;
  const k = dpr / GLOW_SCALE;
  const shift = W + 50;
  g.setTransform(1, 0, 0, 1, 0, 0);
  g.clearRect(0, 0, gw, gh);
  g.setTransform(k, 0, 0, k, 0, 0);
  g.lineCap = "round";
  g.lineJoin = "round";
  // Stroked off to the left; only its shadow, thrown back by the same distance, lands.
  g.shadowColor = COLOR.fuchsia;
  g.shadowBlur = (blur * dpr) / GLOW_SCALE;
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
  ctx.drawImage(glowCanvas, 0, 0, W, H);
}

// ---- Meter ----
const dbToY = (db) => 1 - (Math.min(6, Math.max(-60, db)) + 60) / 66;
const toDb = (lin) => 20 * Math.log10(Math.max(1e-4, lin));

let meterEls = null;
const meterShown = { rmsL: "", rmsR: "", pk: "", read: "", hot: false };

function buildMeterScale() {
  const scale = document.querySelector("#meterBox .scale");
  for (const db of DB_MARKS) {
    const label = document.createElement("span");
    label.style.top = dbToY(db) * 100 + "%";
    label.textContent = (db > 0 ? "+" : "") + db;
    label.dataset.db = String(db);
    scale.append(label);
  }
  meterEls = {
    rmsL: $("rmsL"), rmsR: $("rmsR"), pkL: $("pkL"), pkR: $("pkR"),
    read: $("peakRead"), led: $("clipLed"),
  };
}

function drawMeter(t) {
  const pk = toDb(Math.max(signal.pkL, signal.pkR));
  peakHold = Math.max(pk, peakHold - 0.4);
  if (pk > 0) clipUntil = t + 1500;

  const clipNow = t < clipUntil;
  if (clipNow !== clipping) {
    clipping = clipNow;
    meterEls.led.classList.toggle("on", clipping);
    renderLearn();
  }

  const fillL = `inset(${(dbToY(toDb(signal.rmsL)) * 100).toFixed(2)}% 0 0 0)`;
  const fillR = `inset(${(dbToY(toDb(signal.rmsR)) * 100).toFixed(2)}% 0 0 0)`;
  if (fillL !== meterShown.rmsL) meterEls.rmsL.style.clipPath = meterShown.rmsL = fillL;
  if (fillR !== meterShown.rmsR) meterEls.rmsR.style.clipPath = meterShown.rmsR = fillR;

  const pkPos = `calc(${((1 - dbToY(peakHold)) * 100).toFixed(2)}% - 2px)`;
  if (pkPos !== meterShown.pk) {
    meterShown.pk = pkPos;
    meterEls.pkL.style.bottom = pkPos;
    meterEls.pkR.style.bottom = pkPos;
  }

  const read = peakHold <= -59.9 ? "-∞" : (peakHold > 0 ? "+" : "") + peakHold.toFixed(1);
  if (read !== meterShown.read) meterEls.read.textContent = meterShown.read = read;
  // Judged on the value as shown, so a readout of -3.0 is never drawn hot.
  const hot = Math.round(peakHold * 10) > -30;
  if (hot !== meterShown.hot) meterEls.read.classList.toggle("hot", (meterShown.hot = hot));
}

// ---- Simulated voice ----
function vocalEnvelope(t) {
  const beat = (t / 1000) * state.bpm / 60;
  const phrase = (Math.sin(beat * Math.PI / 4) + 1) / 2;
  const syllables = Math.abs(Math.sin(beat * Math.PI * 2.1)) * 0.6 + Math.abs(Math.sin(beat * Math.PI * 5.3)) * 0.4;
  return phrase > 0.25 ? (0.25 + syllables * 0.55) * phrase : 0.02;
}

function simulate(t) {
  const s = state;
  const beatMs = 60000 / s.bpm;
  let stepMs = s.chop > 0 ? beatMs * CHOP_BEATS[s.chop] : beatMs / 4;
  if (s.triplet) stepMs *= 2 / 3;
  const step = Math.floor(t / stepMs) % STEPS;

  let level = vocalEnvelope(t);
  if (!s.bypass) {
    level *= 0.7 + s.drive * 1.1 + s.reverb * 0.15;
    if (s.chop > 0 && s.gate && !s.pattern[step]) level *= 1 - s.depth * 0.92;
  }
  level *= Math.pow(10, s.out / 20);
  signal = { pkL: level, pkR: level * 0.97, rmsL: level * 0.7, rmsR: level * 0.7 * 0.96, step };
}

// Once connected, only the plug-in's readings count: nothing the simulated voice left behind
// (its last level, its held peak) may show until the first meter event arrives.
function clearReadings() {
  signal = { pkL: 0, pkR: 0, rmsL: 0, rmsR: 0, step: 0 };
  peakHold = -60;
}

// ---- Frame loop ----
let loopRunning = false;

function loop(t) {
  loopRunning = false;
  if (!bridge.live) simulate(t);

  const level = Math.max(signal.rmsL, signal.rmsR) * 1.4;
  visLevel += (level - visLevel) * (level > visLevel ? 0.18 : 0.06);
  history[historyHead] = REDUCED ? 0.5 : visLevel;
  historyHead = (historyHead + 1) % HISTORY;

  updateCurrentStep(signal.step);
  drawScope(t);
  drawMeter(t);

  // Alone with reduced motion one still frame is enough; a live page keeps drawing.
  if (!REDUCED || bridge.live) startLoop();
}

function startLoop() {
  if (loopRunning) return;
  loopRunning = true;
  requestAnimationFrame(loop);
}
