// The output meter: the two level bars, the held peak and its readout, and the clip lamp.

import { $ } from "./dom.js";
import { signal, notify } from "./state.js";

// The scale's marks, in dB.
const DB_MARKS = [6, 0, -6, -12, -24, -48];

const dbToY = (db) => 1 - (Math.min(6, Math.max(-60, db)) + 60) / 66;
const toDb = (lin) => 20 * Math.log10(Math.max(1e-4, lin));

let peakHold = -60;
let clipUntil = 0;
let clipping = false;

let meterEls = null;
const meterShown = { rmsL: "", rmsR: "", pk: "", read: "", hot: false };

export function buildMeterScale() {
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

// Writes only what changed; tells whether anything did.
export function drawMeter(t) {
  const pk = toDb(Math.max(signal.pkL, signal.pkR));
  peakHold = Math.max(pk, peakHold);
  if (pk > 0) clipUntil = t + 1500;
  let changed = false;

  const clipNow = t < clipUntil;
  if (clipNow !== clipping) {
    clipping = clipNow;
    meterEls.led.classList.toggle("on", clipping);
    notify("clipping", clipping);
    changed = true;
  }

  const fillL = `inset(${(dbToY(toDb(signal.rmsL)) * 100).toFixed(2)}% 0 0 0)`;
  const fillR = `inset(${(dbToY(toDb(signal.rmsR)) * 100).toFixed(2)}% 0 0 0)`;
  if (fillL !== meterShown.rmsL) {
    meterEls.rmsL.style.clipPath = meterShown.rmsL = fillL;
    changed = true;
  }
  if (fillR !== meterShown.rmsR) {
    meterEls.rmsR.style.clipPath = meterShown.rmsR = fillR;
    changed = true;
  }

  const pkPos = `calc(${((1 - dbToY(peakHold)) * 100).toFixed(2)}% - 2px)`;
  if (pkPos !== meterShown.pk) {
    meterShown.pk = pkPos;
    meterEls.pkL.style.bottom = pkPos;
    meterEls.pkR.style.bottom = pkPos;
    changed = true;
  }

  const read = peakHold <= -59.9 ? "-∞" : (peakHold > 0 ? "+" : "") + peakHold.toFixed(1);
  if (read !== meterShown.read) {
    meterEls.read.textContent = meterShown.read = read;
    changed = true;
  }
  // Judged on the value as shown, so a readout of -3.0 is never drawn hot.
  const hot = Math.round(peakHold * 10) > -30;
  if (hot !== meterShown.hot) {
    meterEls.read.classList.toggle("hot", (meterShown.hot = hot));
    changed = true;
  }
  return changed;
}

// One tick of the frame loop's 60 Hz clock: the held peak falls by a step, down to the present peak.
export function tickMeter() {
  peakHold = Math.max(toDb(Math.max(signal.pkL, signal.pkR)), peakHold - 0.4);
}

// The held peak still falling, or the clip lamp waiting to go out.
export const meterMoving = () => clipping || peakHold > Math.max(-60, toDb(Math.max(signal.pkL, signal.pkR)));

export function clearMeter() {
  peakHold = -60;
}
