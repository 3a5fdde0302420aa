// The scope and meter draw only when something moves, never faster than the plug-in's readings,
// with motion measured in time; the scope's step columns sit over the step buttons at every width.

import { test } from "node:test";
import assert from "node:assert/strict";
import { useBrowser, openPage, emit } from "./helpers.mjs";

const ctx = useBrowser();

const framesDrawn = (page) => page.evaluate(() => window.ywStats.framesDrawn);

// Stands in for the editor's 33 ms meter timer for `ms`; `source` makes the payload of tick n.
// Answers how long it really ran (ms) and how many frames the page drew meanwhile, both counted
// inside the page, so a slow test machine cannot stretch the window.
const feedMeter = (page, source, ms) =>
  page.evaluate(([body, duration]) => new Promise((resolve) => {
    const payload = new Function("tick", body);
    const start = performance.now();
    const drawnBefore = window.ywStats.framesDrawn;
    let tick = 0;
    const timer = setInterval(() => window.__JUCE__.backend.emitByBackend("ywMeter", JSON.stringify(payload(tick++))), 33);
    setTimeout(() => {
      clearInterval(timer);
      resolve({ ran: performance.now() - start, drawn: window.ywStats.framesDrawn - drawnBefore });
    }, duration);
  }), [source, ms]);

test("frames drawn: none in silence with the transport stopped, at most the meter's rate with a voice", async () => {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { plugin: true });
  await page.waitForFunction(() => window.ywStats.framesDrawn >= 1);
  // Fonts arriving move the layout, which is drawn once more.
  await untilStill(page);

  const silence = await feedMeter(page, "return { pkL: 0, pkR: 0, rmsL: 0, rmsR: 0, step: 6, bpm: 124 };", 2000);
  assert.equal(silence.drawn, 0, "silence with a still step draws nothing");

  const { ran, drawn } = await feedMeter(page,
    "const l = 0.3 + 0.3 * Math.abs(Math.sin(tick * 0.7)); " +
    "return { pkL: l, pkR: l, rmsL: l * 0.7, rmsR: l * 0.7, step: Math.floor(tick / 4) % 16, bpm: 124 };", 2000);
  const meterRate = (ran / 1000) * 30;
  assert.ok(drawn <= meterRate + 2, `${drawn} frames in ${ran} ms`);
  assert.ok(drawn >= meterRate / 4, `${drawn} frames in ${ran} ms: the voice is drawn`);

  // A hidden page draws nothing, whatever arrives.
  await page.evaluate(() => {
    Object.defineProperty(document, "hidden", { configurable: true, get: () => true });
    document.dispatchEvent(new Event("visibilitychange"));
  });
  const hidden = await feedMeter(page, "return { pkL: 0.5, pkR: 0.5, rmsL: 0.3, rmsR: 0.3, step: tick % 16, bpm: 124 };", 500);
  assert.equal(hidden.drawn, 0);
});

test("the held peak falls 24 dB a second however few frames are drawn", async () => {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url, {
    plugin: true,
    beforeGoto: (p) => p.clock.install({ time: 1_000_000 }),
  });
  await page.clock.pauseAt(2_000_000);
  await page.clock.runFor(500);
  await emit(page, "ywMeter", { pkL: 1, pkR: 1, rmsL: 0.5, rmsR: 0.5, step: 0, bpm: 124 });
  await page.clock.runFor(100);
  assert.equal(await page.textContent("#peakRead"), "0.0");
  await emit(page, "ywMeter", { pkL: 0, pkR: 0, rmsL: 0, rmsR: 0, step: 0, bpm: 124 });
  const before = await framesDrawn(page);
  await page.clock.runFor(1000);
  const fell = -Number(await page.textContent("#peakRead"));
  assert.ok(fell >= 23.5 && fell <= 25, `fell ${fell} dB in a second`);
  assert.ok(await framesDrawn(page) - before <= 32, "about 30 frames a second at most");
});

// Waits until the fonts are in and no frame has been drawn for a while: the layout has settled.
async function untilStill(page) {
  await page.evaluate(() => document.fonts.ready);
  for (let last = -1, now = await framesDrawn(page); now !== last; last = now, now = await framesDrawn(page)) {
    await page.waitForTimeout(200);
  }
}

// Shaded blocks and grid lines read from one pixel row of the canvas, against the buttons' edges.
async function columnsAt(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById("scope");
    const box = canvas.getBoundingClientRect();
    const buttons = [...document.querySelectorAll("#pattern button")].map((b) => {
      const r = b.getBoundingClientRect();
      return { left: r.left - box.left, right: r.right - box.left, open: b.getAttribute("aria-pressed") === "true" };
    });
    const row = (y) => {
      const data = canvas.getContext("2d").getImageData(0, y, canvas.width, 1).data;
      return Array.from({ length: canvas.width }, (_, x) => data[x * 4 + 3]);
    };
    // Runs of shading above the lines, where the grid does not reach.
    const top = row(2);
    const shaded = [];
    for (let x = 0; x < top.length; x++) {
      if (top[x] > 60 && (x === 0 || top[x - 1] <= 60)) shaded.push({ left: x, right: x + 1 });
      if (top[x] > 60) shaded[shaded.length - 1].right = x + 1;
    }
    // Faint single pixels of the grid, below the tags and away from the silent lines.
    const grid = row(24).flatMap((a, x) => (a > 0 && a < 60 ? [x] : []));
    // The tint lies over the canvas, one column over each step, the running step's alone coloured.
    const tinted = [...document.querySelectorAll("#scope + div > div")]
      .filter((column) => getComputedStyle(column).backgroundColor !== "rgba(0, 0, 0, 0)");
    if (tinted.length !== 1) throw new Error(`${tinted.length} tinted columns`);
    const tint = tinted[0].getBoundingClientRect();
    const now = document.querySelector("#pattern button.now").getBoundingClientRect();
    return {
      buttons, shaded, grid,
      tint: { left: tint.left, right: tint.right, top: tint.top, bottom: tint.bottom },
      now: { left: now.left, right: now.right }, canvas: { top: box.top, bottom: box.bottom },
    };
  });
}

test("the scope's columns line up with the step buttons at 980, 760 and 420 px", async (t) => {
  for (const width of [980, 760, 420]) {
    await t.test(`${width} px`, async () => {
      const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { plugin: true, width });
      await emit(page, "ywMeter", { pkL: 0, pkR: 0, rmsL: 0, rmsR: 0, step: 12, bpm: 124 });
      await page.waitForFunction(() => document.querySelector("#pattern button.now"));
      await untilStill(page);
      const { buttons, shaded, grid, tint, now, canvas } = await columnsAt(page);
      const near = (a, b) => Math.abs(a - b) <= 1;

      // Closed neighbours share one block, from the first one's left edge to the last one's right.
      const expected = [];
      buttons.forEach((b, i) => {
        if (b.open) return;
        if (i > 0 && !buttons[i - 1].open) expected[expected.length - 1].right = b.right;
        else expected.push({ left: b.left, right: b.right });
      });
      assert.ok(expected.length >= 3, "the default pattern has closed steps");
      assert.equal(shaded.length, expected.length, JSON.stringify({ shaded, expected }));
      shaded.forEach((run, i) => {
        assert.ok(near(run.left, expected[i].left) && near(run.right, expected[i].right),
          `block ${i}: ${run.left}–${run.right} over buttons ${expected[i].left}–${expected[i].right}`);
      });

      // One grid line in every gap between two open steps, none elsewhere over open steps.
      for (let i = 1; i < 16; i++) {
        if (!buttons[i - 1].open || !buttons[i].open) continue;
        const inGap = grid.filter((x) => x >= buttons[i - 1].right - 1 && x + 1 <= buttons[i].left + 1);
        assert.equal(inGap.length, 1, `grid line between steps ${i} and ${i + 1}: ${grid}`);
      }
      const overOpen = grid.filter((x) => buttons.some((b) => b.open && x >= b.left + 1 && x + 1 <= b.right - 1));
      assert.deepEqual(overOpen, [], "no grid line crosses an open step");

      // The running step's tint covers its button's column, the canvas's full height.
      assert.ok(near(tint.left, now.left) && near(tint.right, now.right), JSON.stringify({ tint, now }));
      assert.ok(near(tint.top, canvas.top) && near(tint.bottom, canvas.bottom), JSON.stringify({ tint, canvas }));
    });
  }
});

const canvasPixels = (page) => page.evaluate(() => {
  const canvas = document.getElementById("scope");
  return Array.from(canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data);
});

// While only the lines move, a frame redraws just the rows where they were and are; what it leaves
// alone must be what a whole drawing would put there. A loud voice swings the lines (and their glow)
// wide, its fading tail draws them ever narrower: any trace left behind shows against a fresh drawing.
test("the scope drawn row band by row band after a loud voice is the scope drawn whole, at display scales 1 and 2", async (t) => {
  for (const scale of [1, 2]) {
    await t.test(`scale ${scale}`, async () => {
      const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { plugin: true, scale });
      await emit(page, "__juce__sliderreverb", { eventType: "propertiesChanged", start: 0, end: 1, skew: 1, interval: 0 });
      await emit(page, "__juce__sliderreverb", { eventType: "valueChanged", value: 0.9 });
      await untilStill(page);
      const voice = await feedMeter(page,
        "const l = tick < 30 ? 0.9 : 0.9 * Math.pow(0.8, tick - 30); " +
        "return { pkL: l, pkR: l, rmsL: l * 0.7, rmsR: l * 0.7, step: 3, bpm: 124 };", 3000);
      assert.ok(voice.drawn > 20, `the voice was drawn (${voice.drawn} frames)`);
      await untilStill(page);

      // One canvas pixel per device pixel, no more.
      const backing = await page.evaluate(() => {
        const canvas = document.getElementById("scope");
        const box = canvas.getBoundingClientRect();
        return { width: canvas.width, height: canvas.height, cssWidth: box.width, cssHeight: box.height };
      });
      assert.equal(backing.width, Math.round(backing.cssWidth * scale));
      assert.equal(backing.height, Math.round(backing.cssHeight * scale));

      const inBands = await canvasPixels(page);
      // Bypass on and off again: each a new scene, drawn whole; the lines at rest stay where they are.
      for (const value of [true, false]) {
        await emit(page, "__juce__togglebypass", { eventType: "valueChanged", value });
        await untilStill(page);
      }
      const whole = await canvasPixels(page);
      assert.equal(inBands.length, whole.length);
      const differing = inBands.reduce((count, v, i) => count + (v !== whole[i] ? 1 : 0), 0);
      assert.equal(differing, 0, `${differing} channel values differ`);
    });
  }
});
