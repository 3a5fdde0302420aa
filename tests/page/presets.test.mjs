// Presets: the fifty rows of the data file, the menu, the arrows, the tween, matching and the edited mark.

import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { readParameters } from "../../scripts/page-parameters.mjs";
import { useBrowser, openPage, emit, knobValue } from "./helpers.mjs";

const ctx = useBrowser();

// The page's data file, read as the render tool and the engine's tests read it.
const TABLE = JSON.parse(readFileSync(join(dirname(fileURLToPath(import.meta.url)), "..", "..", "page", "presets.json"), "utf8"))
  .map(({ name, level, pattern, gate, triplet, ...values }) => ({ name, level, pattern, values, gate, triplet }));

// The knobs presets set, from the parameters file; the continuous ones glide to a preset's values.
const { parameters: PARAMETERS } = readParameters();
const PRESET_KNOBS = PARAMETERS.filter((p) => p.knob && p.preset);
const KNOB_KEYS = PRESET_KNOBS.map((p) => p.id);
const TWEENED = PRESET_KNOBS.filter((p) => p.kind === "continuous").map((p) => p.id);
const DIVS = ["1/16", "1/8", "1/8D", "1/4", "1/4D"];

const readState = (page) => page.evaluate(([keys, divs]) => {
  const values = {};
  for (const k of keys) values[k] = Number(document.getElementById("knob-" + k).getAttribute("aria-valuenow"));
  values.div = divs.indexOf(document.querySelector("#knob-wrap-delay .sub").textContent.replace(" ▾", ""));
  return {
    values,
    pattern: [...document.querySelectorAll("#pattern button")].map((b) => (b.getAttribute("aria-pressed") === "true" ? "x" : ".")).join(""),
    gate: document.getElementById("gateToggle").getAttribute("aria-pressed") === "true",
    triplet: document.getElementById("tripletToggle").getAttribute("aria-pressed") === "true",
    name: document.getElementById("presetName").textContent,
    genre: document.getElementById("presetGenre").textContent,
  };
}, [KNOB_KEYS, DIVS]);

const nextFrames = (page, n = 2) =>
  page.evaluate((count) => new Promise((resolve) => {
    const tick = () => (--count <= 0 ? resolve() : requestAnimationFrame(tick));
    requestAnimationFrame(tick);
  }), n);

const LEVEL_NAMES = { suave: "Suave", medio: "Medio", fuerte: "Fuerte", extremo: "Extremo" };

async function pick(page, index) {
  await page.click("#presetBtn");
  await page.click(`#presetMenu button[data-index="${index}"]`);
}

test("the menu lists the fifty presets by level, and each loads its row", async () => {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { reducedMotion: true });
  const columns = await page.evaluate(() => [...document.querySelectorAll("#presetMenu section.lvl")].map((s) => ({
    head: s.querySelector("h3").textContent,
    lit: s.querySelectorAll("h3 .icon i.on").length,
    bars: s.querySelectorAll("h3 .icon i").length,
    entries: [...s.querySelectorAll("button")].map((b) => b.textContent),
  })));
  assert.deepEqual(columns.map((c) => [c.head, c.lit, c.bars]), [["Suave", 1, 4], ["Medio", 2, 4], ["Fuerte", 3, 4], ["Extremo", 4, 4]]);
  assert.deepEqual(columns.flatMap((c) => c.entries), TABLE.map((r) => r.name));
  assert.deepEqual(columns.map((c) => c.entries.length), ["suave", "medio", "fuerte", "extremo"].map((l) => TABLE.filter((r) => r.level === l).length));

  for (const [i, row] of TABLE.entries()) {
    await pick(page, i);
    await nextFrames(page);
    const shown = await readState(page);
    assert.deepEqual(shown, {
      values: row.values, pattern: row.pattern, gate: row.gate, triplet: row.triplet,
      name: row.name, genre: "Intensidad · " + LEVEL_NAMES[row.level],
    }, row.name);
    assert.equal(await page.isHidden("#presetMenu"), true);
    assert.equal(await page.getAttribute(`#presetMenu button[data-index="${i}"]`, "aria-current"), "true");
    assert.equal(await page.locator('#presetMenu button[aria-current="true"]').count(), 1);
  }
});

test("menu: the name button opens and closes it, outside clicks and Escape close it, the arrows keep it open", async () => {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url);
  const open = async () => [await page.isVisible("#presetMenu"), await page.getAttribute("#presetBtn", "aria-expanded")];
  await page.click("#presetBtn");
  assert.deepEqual(await open(), [true, "true"]);
  await page.click("#presetBtn");
  assert.deepEqual(await open(), [false, "false"]);

  await page.click("#presetBtn");
  await page.click("#nextPreset");
  assert.deepEqual(await open(), [true, "true"], "the arrows sit inside the selector");
  assert.equal(await page.getAttribute('#presetMenu button[aria-current="true"]', "data-index"), "13", "the mark follows");
  await page.click(".foot");
  assert.deepEqual(await open(), [false, "false"]);

  await page.click("#presetBtn");
  await page.keyboard.press("Escape");
  assert.deepEqual(await open(), [false, "false"]);
});

test("arrows wrap at both ends, and from a custom setting go to the last or the first", async () => {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { plugin: true, reducedMotion: true });
  const nameAfter = async (id) => {
    await page.click(id);
    await nextFrames(page);
    return page.textContent("#presetName");
  };
  assert.equal(await nameAfter("#nextPreset"), "Pasillo Dub");
  await pick(page, 0);
  assert.equal(await nameAfter("#prevPreset"), "Colapso");
  assert.equal(await nameAfter("#nextPreset"), "Brisa");

  await emit(page, "__juce__sliderdelay", { eventType: "valueChanged", value: 0.999 });
  assert.equal(await page.textContent("#presetName"), "Personalizado");
  assert.equal(await page.locator('#presetMenu button[aria-current="true"]').count(), 0);
  assert.equal(await nameAfter("#prevPreset"), "Colapso");
  await emit(page, "__juce__sliderdelay", { eventType: "valueChanged", value: 0.999 });
  assert.equal(await nameAfter("#nextPreset"), "Brisa");
});

test("loading glides the nine continuous values over 320 ms and switches the rest at once", async () => {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url, {
    beforeGoto: (p) => p.clock.install({ time: 1_000_000 }),
  });
  // From here on time moves only when the test says so.
  await page.clock.pauseAt(2_000_000);
  await page.clock.runFor(200);
  const from = (await readState(page)).values;
  const stutter = TABLE.find((r) => r.name === "Stutter 1/32");
  const index = TABLE.indexOf(stutter);

  await pick(page, index);
  const atOnce = await readState(page);
  assert.equal(atOnce.values.chop, 4);
  assert.equal(atOnce.values.div, stutter.values.div);
  assert.equal(atOnce.pattern, stutter.pattern);
  assert.equal(atOnce.name, "Stutter 1/32");
  for (const k of TWEENED) assert.equal(atOnce.values[k], from[k], `${k} has not moved yet`);

  // Half-way in time the eased curve is well past half-way, the same for every value.
  await page.clock.runFor(160);
  const mid = await readState(page);
  const progress = TWEENED.filter((k) => stutter.values[k] !== from[k]).map((k) => (mid.values[k] - from[k]) / (stutter.values[k] - from[k]));
  const e = progress[0];
  for (const p of progress) assert.ok(Math.abs(p - e) < 1e-9, `values move together: ${progress}`);
  assert.ok(e > 1 - Math.pow(1 - 0.4, 3) && e < 1 - Math.pow(1 - 0.56, 3), `eased progress ${e}`);
  assert.equal(mid.name, "Stutter 1/32", "a preset load never shows the edited mark");

  await page.clock.runFor(200);
  const done = await readState(page);
  assert.deepEqual(done.values, stutter.values);
  assert.equal(done.name, "Stutter 1/32");
});

test("a second load mid-tween starts from where the first one got to", async () => {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url, {
    beforeGoto: (p) => p.clock.install({ time: 1_000_000 }),
  });
  // From here on time moves only when the test says so.
  await page.clock.pauseAt(2_000_000);
  await page.clock.runFor(200);
  await pick(page, TABLE.findIndex((r) => r.name === "Brisa"));
  await page.clock.runFor(100);
  const between = (await readState(page)).values;
  const pulso = TABLE.find((r) => r.name === "Pulso");
  await pick(page, TABLE.indexOf(pulso));
  assert.deepEqual((await readState(page)).values, { ...between, chop: pulso.values.chop, div: pulso.values.div });

  await page.clock.runFor(50);
  const later = (await readState(page)).values;
  const progress = TWEENED.filter((k) => pulso.values[k] !== between[k]).map((k) => (later[k] - between[k]) / (pulso.values[k] - between[k]));
  for (const p of progress) {
    assert.ok(p > 0 && p < 1, `on its way from the reached point: ${progress}`);
    assert.ok(Math.abs(p - progress[0]) < 1e-9);
  }
  await page.clock.runFor(400);
  assert.deepEqual((await readState(page)).values, pulso.values);
});

test("matching after host changes: within .005 is the preset, edits keep their mark until a match", async () => {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { plugin: true });
  const name = () => page.textContent("#presetName");
  const host = (id, value) => emit(page, "__juce__slider" + id, { eventType: "valueChanged", value });

  await host("delay", 0.35 + 0.004);
  assert.equal(await name(), "Hook de Club");
  await host("delay", 0.35 + 0.006);
  assert.equal(await name(), "Personalizado");
  await host("delay", 0.35);
  assert.equal(await name(), "Hook de Club");

  // The output knob is not part of a preset, yet turning it by hand is an edit.
  await page.focus("#knob-out");
  await page.keyboard.press("ArrowUp");
  assert.equal(await name(), "Hook de Club *");
  // A host change that leaves the preset keeps the edited name...
  await host("reverb", 0.9);
  assert.equal(await name(), "Hook de Club *");
  // ...and one that lands on a preset again (output ignored) clears the mark.
  await host("reverb", 0.25);
  assert.equal(await name(), "Hook de Club");
  assert.equal(await knobValue(page, "out"), 18 / 25);

  // Bypass never edits.
  await page.click("#bypassToggle");
  assert.equal(await name(), "Hook de Club");
});

test("the plug-in's echo of a gliding load does not turn the preset into a custom one", async () => {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url, {
    plugin: true,
    beforeGoto: (p) => p.clock.install({ time: 1_000_000 }),
  });
  await page.clock.pauseAt(2_000_000);
  await page.clock.runFor(100);
  await pick(page, TABLE.findIndex((r) => r.name === "Stutter 1/32"));
  await page.clock.runFor(100);
  // The plug-in stores single precision and sends each value back.
  for (const key of ["chop", "delay", "mix"]) {
    const v = await knobValue(page, key);
    await emit(page, "__juce__slider" + key, { eventType: "valueChanged", value: Math.fround(v) });
  }
  assert.equal(await page.textContent("#presetName"), "Stutter 1/32");
  await page.clock.runFor(400);
  assert.equal(await page.textContent("#presetName"), "Stutter 1/32");
  await emit(page, "__juce__sliderdelay", { eventType: "valueChanged", value: Math.fround(0.2) });
  assert.equal(await page.textContent("#presetName"), "Stutter 1/32");
});

test("menu keys: Enter opens it on the current preset, arrows, Home and End walk it, Escape goes back to the selector", async () => {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url);
  const focused = () => page.evaluate(() => document.activeElement.dataset.index ?? document.activeElement.id);
  await page.focus("#presetBtn");
  await page.keyboard.press("Enter");
  assert.equal(await page.isVisible("#presetMenu"), true);
  const current = await page.getAttribute('#presetMenu button[aria-current="true"]', "data-index");
  assert.equal(await focused(), current, "the focus lands on the current preset");

  const order = await page.$$eval("#presetMenu section.lvl", (cols) => cols.map((c) => [...c.querySelectorAll("button[data-index]")].map((b) => b.dataset.index)));
  const flat = order.flat();
  const steps = [
    ["Home", flat[0]],
    ["ArrowUp", flat[flat.length - 1]],
    ["ArrowDown", flat[0]],
    ["ArrowDown", flat[1]],
    ["ArrowRight", order[1][1]],
    ["ArrowLeft", order[0][1]],
    ["ArrowLeft", order[3][Math.min(1, order[3].length - 1)]],
    ["End", flat[flat.length - 1]],
  ];
  for (const [key, expected] of steps) {
    await page.keyboard.press(key);
    assert.equal(await focused(), expected, key);
  }
  await page.keyboard.press("Escape");
  assert.equal(await page.isHidden("#presetMenu"), true);
  assert.equal(await focused(), "presetBtn");

  await page.keyboard.press("ArrowDown");
  assert.equal(await page.isVisible("#presetMenu"), true, "ArrowDown on the selector opens the menu");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Enter");
  assert.equal(await page.isHidden("#presetMenu"), true, "Enter loads the entry and closes the menu");
});
