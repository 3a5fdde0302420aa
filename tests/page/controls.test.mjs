// Knobs, switches, the delay figure, the steps and the step-shape drawing.

import { test } from "node:test";
import assert from "node:assert/strict";
import { readParameters } from "../../scripts/page-parameters.mjs";
import { useBrowser, openPage, emit, sent, clearSent, knobValue } from "./helpers.mjs";

const ctx = useBrowser();
const { parameters: PARAMETERS } = readParameters();

const plugin = () => openPage(ctx.chrome.browser, ctx.server.url, { plugin: true });
const hostValue = (page, id, value) => emit(page, "__juce__slider" + id, { eventType: "valueChanged", value });

async function dialCentre(page, key) {
  const box = await page.locator("#knob-" + key).boundingBox();
  return [box.x + box.width / 2, box.y + box.height / 2];
}

// Press on a dial, move up by each distance in turn (from the press point), release.
async function drag(page, key, distances, { shiftAt = Infinity } = {}) {
  const [x, y] = await dialCentre(page, key);
  await page.mouse.move(x, y);
  await page.mouse.down();
  const seen = [];
  for (const [i, d] of distances.entries()) {
    if (i === shiftAt) await page.keyboard.down("Shift");
    await page.mouse.move(x, y - d);
    seen.push(await knobValue(page, key));
  }
  await page.mouse.up();
  if (shiftAt < distances.length) await page.keyboard.up("Shift");
  return seen;
}

test("chop drags by whole steps: a quarter of 180 px is one step, half of that already counts", async () => {
  const { page } = await plugin();
  await hostValue(page, "chop", 1);
  const cases = [[21, 1], [22.5, 2], [45, 2], [67, 2], [68, 3], [90, 3]];
  for (const [distance, expected] of cases) {
    await hostValue(page, "chop", 1);
    const [value] = await drag(page, "chop", [distance]);
    assert.equal(value, expected, `drag of ${distance} px from 1`);
  }
});

test("Shift makes the drag finer over the whole distance from the press point", async () => {
  const { page } = await plugin();
  const start = await knobValue(page, "delay"); // .35
  const [coarse, fine] = await drag(page, "delay", [36, 36], { shiftAt: 1 });
  assert.ok(Math.abs(coarse - (start + 36 / 180)) < 1e-9, `coarse ${coarse}`);
  assert.ok(Math.abs(fine - (start + 36 / 600)) < 1e-9, `fine ${fine}`);
});

test("wheel, keys and double click", async () => {
  const { page } = await plugin();
  const [cx, cy] = await dialCentre(page, "chop");
  await page.mouse.move(cx, cy);
  await page.mouse.wheel(0, 100);
  await page.waitForFunction(() => document.getElementById("knob-chop").getAttribute("aria-valuenow") === "2");
  await page.mouse.wheel(0, -3); // any size of event is one whole step
  await page.waitForFunction(() => document.getElementById("knob-chop").getAttribute("aria-valuenow") === "3");

  const [dx, dy] = await dialCentre(page, "delay");
  await page.mouse.move(dx, dy);
  await page.mouse.wheel(0, 120);
  await page.waitForFunction(() => Math.abs(document.getElementById("knob-delay").getAttribute("aria-valuenow") - 0.25) < 1e-9);

  const keyCases = [
    ["chop", [], "PageUp", 4],          // 3 + 4 steps, clamped
    ["chop", [], "Home", 0],
    ["chop", [], "ArrowRight", 1],
    ["mix", [], "ArrowUp", 0.6 + 1 / 25],
    ["mix", ["Shift"], "ArrowDown", 0.6 + 1 / 25 - 1 / 100],
    ["filter", [], "PageDown", 0.15 - 4 * (2 / 25)],
    ["out", [], "End", 6],
    ["out", [], "ArrowLeft", 6 - 18 / 25],
  ];
  for (const [key, mods, press, expected] of keyCases) {
    await page.focus("#knob-" + key);
    await page.keyboard.press([...mods, press].join("+"));
    assert.ok(Math.abs((await knobValue(page, key)) - expected) < 1e-9, `${key} ${press}: ${await knobValue(page, key)} vs ${expected}`);
  }
  await page.focus("#knob-out");
  await page.keyboard.press("Home");
  assert.equal(await page.textContent("#knob-wrap-out .value"), "-12.0 dB");

  // Reset values come from the knob table, not from the default preset.
  await page.dblclick("#knob-filter");
  assert.equal(await knobValue(page, "filter"), 0);
  assert.equal(await page.textContent("#knob-wrap-filter .value"), "OFF");
  assert.equal(await page.getAttribute("#knob-filter .arc", "d"), "");
  await page.dblclick("#knob-out");
  assert.equal(await page.textContent("#knob-wrap-out .value"), "0.0 dB");
});

test("in a browser, double-clicking a dial selects no text", async () => {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url);
  for (const key of ["mix", "depth"]) {
    await page.dblclick("#knob-" + key);
    assert.equal(await page.evaluate(() => String(window.getSelection())), "", key);
  }
});

test("value texts and arcs", async () => {
  const { page } = await plugin();
  const texts = [
    ["filter", -1, "LP 200Hz"], ["filter", -0.5, "LP 2.0kHz"], ["filter", 0.15, "HP 44Hz"],
    ["filter", 0.75, "HP 1.1kHz"], ["filter", 1, "HP 4.0kHz"], ["filter", 0.02, "OFF"], ["filter", -0.03, "LP 17.4kHz"],
    ["attack", 0.1, "1.3 ms"], ["attack", 1, "80.0 ms"], ["release", 0.25, "21 ms"], ["release", 0, "2 ms"],
    ["out", 1.5, "+1.5 dB"], ["out", -12, "-12.0 dB"], ["mix", 0.355, "36%"], ["chop", 4, "1/32"], ["chop", 0, "OFF"],
  ];
  for (const [key, value, text] of texts) {
    await hostValue(page, key, value);
    assert.equal(await page.textContent(`#knob-wrap-${key} .value`), text, `${key} ${value}`);
    assert.equal(await page.getAttribute("#knob-" + key, "aria-valuetext"), text);
  }
  // A knob at its minimum has no arc; the bipolar filter grows from the top in either direction.
  await hostValue(page, "mix", 0);
  assert.equal(await page.getAttribute("#knob-mix .arc", "d"), "");
  await hostValue(page, "filter", 0.02);
  const shortRight = await page.getAttribute("#knob-filter .arc", "d");
  assert.match(shortRight, /^M50\.00 5\.00A45 45 0 0 1 /, shortRight);
  await hostValue(page, "filter", -1);
  assert.match(await page.getAttribute("#knob-filter .arc", "d"), / 0 0 1 50\.00 5\.00$/);
  assert.equal(await page.getAttribute("#knob-filter .rot", "transform"), "rotate(-135.00 50 50)");
});

test("delay figure button cycles the five figures and sends the index", async () => {
  const { page } = await plugin();
  await emit(page, "__juce__sliderdiv", { eventType: "propertiesChanged", start: 0, end: 4, skew: 1, interval: 1 });
  await hostValue(page, "div", 2);
  await clearSent(page);
  const seen = [];
  for (let i = 0; i < 5; i++) {
    await page.click("#knob-wrap-delay .sub");
    seen.push(await page.textContent("#knob-wrap-delay .sub"));
  }
  assert.deepEqual(seen, ["1/4 ▾", "1/4D ▾", "1/16 ▾", "1/8 ▾", "1/8D ▾"]);
  const sends = (await sent(page)).filter((m) => m.eventId === "__juce__sliderdiv").map((m) => m.payload.value);
  assert.deepEqual(sends, [3, 4, 0, 1, 2]);
  assert.equal(await page.getAttribute("#knob-wrap-delay .sub", "aria-label"), "Cambiar figura del delay");
  // Every other large knob keeps an empty place under it.
  const largeKnobs = PARAMETERS.filter((p) => p.knob?.group === "main").length;
  assert.equal(await page.locator("#knobs .sub.ghost").count(), largeKnobs - 1);
});

test("a step click sends only that step and marks the preset as edited", async () => {
  const { page } = await plugin();
  await clearSent(page);
  await page.click('#pattern button[aria-label="Paso 3"]');
  const msgs = (await sent(page)).filter((m) => m.payload.eventType === "valueChanged");
  assert.deepEqual(msgs.map((m) => [m.eventId, m.payload.value]), [["__juce__togglestep2", true]]);
  assert.equal(await page.getAttribute('#pattern button[aria-label="Paso 3"]', "aria-pressed"), "true");
  assert.equal(await page.textContent("#presetName"), "Hook de Club *");
  assert.equal(await page.textContent("#presetName em"), "*");
  assert.equal(await page.textContent("#learnKey"), "Patrón");
});

test("Gate and Tresillo: label, dimming, and steps still usable while dimmed", async () => {
  const { page } = await plugin();
  await page.click("#tripletToggle");
  assert.equal(await page.textContent("#patternRate"), "16 pasos · 1/16 tresillo");
  await page.click("#gateToggle");
  assert.equal(await page.getAttribute("#gateToggle", "aria-pressed"), "false");
  assert.equal(await page.textContent("#patternRate"), "Gate apagado");
  const dim = await page.evaluate(() => ({
    pattern: document.getElementById("pattern").classList.contains("off"),
    gateBox: document.getElementById("gateBox").classList.contains("off"),
    toggle: getComputedStyle(document.getElementById("gateToggle")).opacity,
  }));
  assert.deepEqual(dim, { pattern: true, gateBox: true, toggle: "1" });
  await clearSent(page);
  await page.click('#pattern button[aria-label="Paso 1"]');
  assert.equal((await sent(page)).filter((m) => m.eventId === "__juce__togglestep0").length, 1);

  await page.click("#gateToggle");
  await hostValue(page, "chop", 0);
  assert.equal(await page.textContent("#patternRate"), "Chop apagado");
  assert.equal(await page.evaluate(() => document.getElementById("pattern").classList.contains("off")), true);
});

test("the step shape follows attack, release and depth", async () => {
  const { page } = await plugin();
  const shape = async (depth, attack, release) => {
    await hostValue(page, "depth", depth);
    await hostValue(page, "attack", attack);
    await hostValue(page, "release", release);
    return page.getAttribute("#envPath", "d");
  };
  assert.equal(await shape(0, 0.5, 0.5), "M2 4L16 4L66 4L81 4L118 4L118 42L2 42Z");
  assert.equal(await shape(1, 0, 0), "M2 40L6 4L66 4L70 40L118 40L118 42L2 42Z");
  assert.equal(await shape(1, 1, 1), "M2 40L46 4L66 4L114 40L118 40L118 42L2 42Z");
});

test("the knobs are the parameters file's: each in its group's row, in order, with its label; a column a large knob", async () => {
  const { page } = await plugin();
  const places = { main: "knobs", gate: "gateKnobs", output: "outKnob" };
  const rows = await page.evaluate((ids) => Object.fromEntries(Object.entries(ids).map(([group, id]) => {
    const row = document.getElementById(id);
    return [group, {
      knobs: [...row.querySelectorAll(".knob")].map((k) => [k.id.replace("knob-wrap-", ""), k.querySelector(".label").textContent]),
      columns: getComputedStyle(row).gridTemplateColumns.split(" ").length,
    }];
  })), places);
  const withKnob = PARAMETERS.filter((p) => p.knob);
  for (const group of Object.keys(places)) {
    assert.deepEqual(rows[group].knobs, withKnob.filter((p) => p.knob.group === group).map((p) => [p.id, p.knob.label]), group);
  }
  assert.equal(rows.main.columns, rows.main.knobs.length);
});
