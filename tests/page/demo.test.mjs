// The page alone in a browser: simulated voice, preferences in local storage, opening from disk.

import { test } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { readParameters } from "../../scripts/page-parameters.mjs";
import { useBrowser, openPage, PAGE_DIR } from "./helpers.mjs";

const ctx = useBrowser();

const pageErrors = (logs) => logs.filter((l) => l.type === "pageerror" || l.text.startsWith("YW Tindrel:"));

async function sample(page) {
  return page.evaluate(() => ({
    step: document.querySelector("#pattern button.now")?.getAttribute("aria-label") ?? null,
    read: document.getElementById("peakRead").textContent,
    fill: document.getElementById("rmsL").style.clipPath,
  }));
}

test("demonstration: header, simulated source, and a voice that moves the meter and the step", async () => {
  const { page, logs } = await openPage(ctx.chrome.browser, ctx.server.url);
  assert.equal(await page.isVisible(".brief"), true);
  assert.equal(await page.textContent(".brief h1"), "YW Tindrel · v1.0");
  assert.equal(await page.textContent(".brief b"), "En tu DAW el visualizer, el medidor y el patrón siguen tu audio y el tempo del proyecto.");
  assert.equal(await page.textContent("#srcTag"), "Señal simulada");
  assert.equal(await page.evaluate(() => document.body.classList.contains("in-plugin")), false);
  // This build makes VST3 and LV2, runs in any DAW, and has no web address to show.
  assert.deepEqual(await page.$$eval(".foot > *", (els) => els.map((e) => e.textContent)), ["YW Tindrel 1.0 · VST3 / LV2"]);
  const served = await readFile(join(PAGE_DIR, "index.html"), "utf8");
  assert.doesNotMatch(served, /Ableton|www\.example|VST3 \/ AU/);
  assert.match(served, /"En tu DAW agrega YW Tindrel a la pista donde está tu vocal desde su lista de plugins/);

  // A machine busy with other work draws fewer frames, so the page is sampled until the step and the bars
  // have each shown three values, for ten seconds at most, rather than for a fixed second.
  const seen = [];
  const distinct = (key) => new Set(seen.map((s) => s[key])).size;
  for (const end = Date.now() + 10000; Date.now() < end && (distinct("step") < 3 || distinct("fill") < 3);) {
    seen.push(await sample(page));
    await page.waitForTimeout(170);
  }
  assert.ok(new Set(seen.map((s) => s.step)).size >= 3, `the step runs: ${seen.map((s) => s.step)}`);
  assert.ok(new Set(seen.map((s) => s.fill)).size >= 3, "the RMS bars move");
  assert.ok(seen.every((s) => s.read !== "-∞"), "the readout shows a level");
  assert.deepEqual(pageErrors(logs), []);
});

test("browser preferences: stored, malformed and blocked storage", async (t) => {
  const open = (init) => openPage(ctx.chrome.browser, ctx.server.url, { init });
  const store = (raw) => ({ fn: (r) => localStorage.setItem("ywTindrel.prefs", r), arg: raw });
  const state = (page) => page.evaluate(() => ({
    button: document.getElementById("guideBtn").textContent,
    strip: !document.getElementById("learn").hidden,
  }));

  await t.test("stored values are applied", async () => {
    const { page } = await open(store(JSON.stringify({ help: false, guideSeen: true })));
    assert.deepEqual(await state(page), { button: "?", strip: false });
  });

  await t.test('{"help": "no"} still means help on', async () => {
    const { page } = await open(store(JSON.stringify({ help: "no", guideSeen: "yes" })));
    assert.deepEqual(await state(page), { button: "Cómo usar", strip: true });
  });

  await t.test("an entry that is not JSON gives defaults and is left as it is", async () => {
    const { page, logs } = await open(store("{oops"));
    assert.deepEqual(await state(page), { button: "Cómo usar", strip: true });
    await page.click("#guideBtn");
    assert.equal(await page.evaluate(() => localStorage.getItem("ywTindrel.prefs")), "{oops");
    assert.equal(await page.textContent("#guideBtn"), "?");
    assert.deepEqual(pageErrors(logs), []);
  });

  await t.test("blocked storage: help still switches off while the page is open", async () => {
    const { page, logs } = await open({
      fn: () => Object.defineProperty(window, "localStorage", { get() { throw new DOMException("blocked", "SecurityError"); } }),
    });
    assert.deepEqual(await state(page), { button: "Cómo usar", strip: true });
    await page.click("#guideBtn");
    assert.equal(await page.isVisible("#guide"), true);
    await page.keyboard.press("Escape");
    await page.click("#guideBtn");
    assert.deepEqual(await state(page), { button: "?", strip: false });
    assert.equal(await page.textContent("#srcTag"), "Señal simulada");
    assert.deepEqual(pageErrors(logs), []);
  });
});

test("the assembled file opens from disk and runs the demonstration", async () => {
  const href = pathToFileURL(join(PAGE_DIR, "index.html")).href;
  const { page, logs } = await openPage(ctx.chrome.browser, ctx.server.url, { href });
  await page.evaluate(() => document.fonts.ready);
  const shown = await page.evaluate(() => ({
    dials: document.querySelectorAll(".dial[role=slider]").length,
    steps: document.querySelectorAll("#pattern button").length,
    logo: [document.querySelector(".brand img").naturalWidth, document.querySelector(".brand img").naturalHeight],
    poppins: document.fonts.check('600 13px "Poppins Local"'),
    source: document.getElementById("srcTag").textContent,
  }));
  const knobs = readParameters().parameters.filter((p) => p.knob).length;
  assert.deepEqual(shown, { dials: knobs, steps: 16, logo: [240, 184], poppins: true, source: "Señal simulada" });
  await page.waitForFunction(() => document.getElementById("peakRead").textContent !== "-∞");
  assert.deepEqual(pageErrors(logs), []);
});
