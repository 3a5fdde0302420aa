// The frame loop. It runs only while something on the scope or the meter moves, at most as often as the
// plug-in sends readings, and measures every motion in time, so the page looks and moves the same at any
// frame rate.

import { REDUCED } from "./dom.js";
import { SILENT_READING, sameReading } from "./meter-reading.js";
import { signal, setSignal, subscribe } from "./state.js";
import { readingsLive } from "./bridge.js";
import { updateCurrentStep } from "./pattern.js";
import { HISTORY, tickLines, linesMoving, drawScopeFrame, clearLines } from "./scope.js";
import { drawMeter, tickMeter, meterMoving, clearMeter } from "./meter.js";
import { simulatedReadings } from "./voice.js";

// The motion was designed at 60 frames a second: the history moves, the level smooths and the
// held peak falls one step per tick of that clock, however many frames are drawn.
const TICK_MS = 1000 / 60;
const FRAME_RATE = 30;
// Frames come on the display's beat; a little slack keeps every other beat of a 60 Hz display.
const MIN_FRAME_GAP_MS = 1000 / FRAME_RATE - 4;
// Frames in which the scope or the meter was drawn, for measuring.
const stats = (window.ywStats = { framesDrawn: 0 });

let framePending = false;
let lastFrame = -Infinity;
let lastTick = null;

// Runs the clock up to t; tells whether the lines moved. After a long pause (a hidden page) the
// history has long since scrolled by, so a history's length of ticks is all it takes.
function advance(t) {
  if (lastTick === null) lastTick = t;
  const ticks = Math.max(0, Math.round((t - lastTick) / TICK_MS));
  lastTick += ticks * TICK_MS;
  const moving = linesMoving();
  for (let i = 0; i < Math.min(ticks, HISTORY); i++) {
    tickLines(TICK_MS);
    tickMeter();
  }
  return ticks > 0 && moving;
}

// What keeps moving by itself: the simulated voice, the lines scrolling or coming to rest, the
// held peak falling and the clip lamp waiting to go out.
const stillMoving = () => (!REDUCED && !readingsLive()) || linesMoving() || meterMoving();

function loop(t) {
  // A frame asked for before the page was hidden; showing it again asks anew.
  if (document.hidden) {
    framePending = false;
    return;
  }
  if (t - lastFrame < MIN_FRAME_GAP_MS) {
    requestAnimationFrame(loop);
    return;
  }
  framePending = false;
  lastFrame = t;
  if (!readingsLive()) setSignal(simulatedReadings(t));

  const linesMoved = advance(t);
  updateCurrentStep(signal.step);
  const scopeMoved = drawScopeFrame(linesMoved);
  const meterMoved = drawMeter(t);
  if (scopeMoved || meterMoved) stats.framesDrawn++;

  if (stillMoving()) requestDraw();
}

// Asks for a frame, no sooner than the frame rate allows; nothing is drawn while the page is hidden.
export function requestDraw() {
  if (framePending || document.hidden) return;
  framePending = true;
  const wait = lastFrame + MIN_FRAME_GAP_MS - performance.now();
  if (wait > 0) setTimeout(() => requestAnimationFrame(loop), wait);
  else requestAnimationFrame(loop);
}

// Once an engine plays, only its readings count: nothing the simulated voice left behind (its last level, its
// held peak, its trace on the scope) may show until the first reading arrives.
function clearReadings() {
  setSignal(SILENT_READING);
  clearMeter();
  clearLines();
}

document.addEventListener("visibilitychange", requestDraw);
for (const news of ["param", "toggle", "pattern", "bypass"]) subscribe(news, requestDraw);
// Readings that differ from the last ones ask for a frame; the same silence again does not.
subscribe("signal", (previous) => {
  if (!sameReading(previous, signal)) requestDraw();
});
for (const news of ["bridge", "playing"]) {
  subscribe(news, () => {
    if (readingsLive()) clearReadings();
    requestDraw();
  });
}
