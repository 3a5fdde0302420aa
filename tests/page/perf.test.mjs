// Measures (does not judge) the page's main-thread cost per second and per frame drawn at 980 px,
// in silence, with a voice and with the meter at full activity, and checks that the frame loop
// never forces a layout. Figures go to test-output/page/perf.txt.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import { loadavg } from "node:os";
import { useBrowser, openPage, ensureOutDir } from "./helpers.mjs";

const ctx = useBrowser();
let outDir;
const report = [];

before(async () => {
  outDir = await ensureOutDir();
});
after(async () => {
  if (report.length) await writeFile(join(outDir, "perf.txt"), report.join("\n") + "\n");
});

const SECONDS = 3;
const SCRIPT_EVENTS = new Set(["FireAnimationFrame", "FunctionCall", "EventDispatch", "TimerFire", "EvaluateScript", "V8.Execute"]);
const STYLE_LAYOUT_EVENTS = new Set(["UpdateLayoutTree", "Layout", "PrePaint"]);
const PAINT_EVENTS = new Set(["Paint", "PaintImage", "RasterTask", "Layerize", "Commit"]);

// Sum the time of outermost events of each group, per thread, so nested events count once.
function summarise(traceEvents, rendererPid) {
  const events = traceEvents.filter((e) => e.ph === "X" && e.pid === rendererPid && typeof e.dur === "number");
  // field "dur" is wall time; "tdur" is the thread's own CPU time, which a busy machine does not inflate
  const total = (names, field = "dur") => {
    const byThread = new Map();
    for (const e of events.filter((x) => names.has(x.name))) {
      if (!byThread.has(e.tid)) byThread.set(e.tid, []);
      byThread.get(e.tid).push(e);
    }
    let sum = 0;
    for (const list of byThread.values()) {
      list.sort((a, b) => a.ts - b.ts);
      let end = -Infinity;
      for (const e of list) {
        if (e.ts >= end) {
          sum += typeof e[field] === "number" ? e[field] : e.dur;
          end = e.ts + e.dur;
        }
      }
    }
    return sum / 1000; // ms
  };
  // A layout inside an animation-frame callback is one the script forced by reading.
  const frames = events.filter((e) => e.name === "FireAnimationFrame");
  const forced = events.filter((e) => e.name === "Layout" || e.name === "UpdateLayoutTree")
    .filter((l) => frames.some((f) => f.tid === l.tid && l.ts >= f.ts && l.ts + l.dur <= f.ts + f.dur)).length;
  return {
    script: total(SCRIPT_EVENTS), styleLayout: total(STYLE_LAYOUT_EVENTS), paint: total(PAINT_EVENTS),
    cpu: {
      script: total(SCRIPT_EVENTS, "tdur"), styleLayout: total(STYLE_LAYOUT_EVENTS, "tdur"), paint: total(PAINT_EVENTS, "tdur"),
    },
    frames: frames.length, forced,
  };
}

async function measure(label, meterPayload) {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { width: 980, height: 820, plugin: true });
  // Stand in for the editor's 33 ms timer.
  await page.evaluate((source) => {
    const payload = new Function("tick", source);
    let tick = 0;
    setInterval(() => window.__JUCE__.backend.emitByBackend("ywMeter", JSON.stringify(payload(tick++))), 33);
  }, meterPayload);
  await page.waitForTimeout(1000);

  await ctx.chrome.browser.startTracing(page, { categories: ["devtools.timeline", "disabled-by-default-devtools.timeline"] });
  // Frames counted inside the page over exactly the measured seconds.
  const drawn = await page.evaluate((seconds) => new Promise((resolve) => {
    const before = window.ywStats.framesDrawn;
    setTimeout(() => resolve(window.ywStats.framesDrawn - before), seconds * 1000);
  }), SECONDS);
  const buffer = await ctx.chrome.browser.stopTracing();
  const { traceEvents } = JSON.parse(buffer.toString());

  // The renderer is the process that ran the page's animation frames (none at all in silence).
  const fire = traceEvents.find((e) => e.name === "FireAnimationFrame") || traceEvents.find((e) => e.name === "FunctionCall");
  assert.ok(fire, "the page ran while traced");
  const s = summarise(traceEvents, fire.pid);
  const perSecond = (ms) => (ms / SECONDS).toFixed(2);
  const perFrame = (ms) => (drawn ? (ms / drawn).toFixed(3) : "-");
  const line = (kind, m) => {
    const all = m.script + m.styleLayout + m.paint;
    return `  ${kind}: scripting ${perSecond(m.script)}, style+layout ${perSecond(m.styleLayout)}, ` +
      `paint+raster ${perSecond(m.paint)}, total ${perSecond(all)} ms/s (${perFrame(all)} ms a frame drawn)`;
  };
  report.push(
    `${label}: ${drawn} frames drawn in ${SECONDS} s (${(drawn / SECONDS).toFixed(1)} a second), machine load ${loadavg()[0].toFixed(2)}`,
    line("wall time", s),
    line("CPU time ", s.cpu),
    `  layouts forced inside the frame loop: ${s.forced}`,
  );
  s.drawn = drawn;
  return s;
}

test("frame cost at 980 px inside the plug-in", async (t) => {
  report.push(`page frame cost, Chromium ${ctx.chrome.browser.version()}, headless, software rendering, ${new Date().toISOString()}`);

  await t.test("silence, transport stopped", async () => {
    const s = await measure("silence", "return { pkL: 0, pkR: 0, rmsL: 0, rmsR: 0, step: 0, bpm: 124 };");
    assert.equal(s.drawn, 0, "nothing moves, nothing is drawn");
  });

  await t.test("a voice", async () => {
    const s = await measure("voice",
      "const l = 0.3 * Math.abs(Math.sin(tick * 0.2)); " +
      "return { pkL: l, pkR: l, rmsL: l * 0.7, rmsR: l * 0.7, step: Math.floor(tick / 4) % 16, bpm: 124 };");
    assert.equal(s.forced, 0, "the loop never reads layout");
  });

  await t.test("meter at full activity (levels, clipping, running step)", async () => {
    const s = await measure("full activity",
      "const l = 0.6 + 0.5 * Math.abs(Math.sin(tick * 0.7)); " +
      "return { pkL: l, pkR: l * 0.95, rmsL: l * 0.7, rmsR: l * 0.66, step: Math.floor(tick / 4) % 16, bpm: 124 };");
    assert.equal(s.forced, 0, "the loop never reads layout");
  });
});
