// Presets: the fifty rows, the menu, the arrows, the tween, matching and the edited mark.

import { test } from "node:test";
import assert from "node:assert/strict";
import { useBrowser, openPage, emit, knobValue } from "./helpers.mjs";

const ctx = useBrowser();

// name|level|chop|pattern|delay|figure|reverb|filter|drive|mix|depth|attack|release|swing|gate|triplet
const TABLE = [
  "Brisa|suave|0|xx..xx..xx..xx..|.42|4|.52|-.35|.12|.46|.52|.44|.63|.12|1|0",
  "Terciopelo|suave|0|xxxxxxxxxxxxxxxx|.27|0|.48|-.3|.12|.49|.5|.3|.48|.2|1|0",
  "Susurro Profundo|suave|0|xxxxxxxxxxxxxxxx|.4|3|.75|-.55|.1|.5|.5|.3|.6|0|0|0",
  "Neblina|suave|2|x.x.x.x.x.x.x.x.|.38|0|.52|0|.04|.44|.56|.43|.57|0|1|0",
  "Seda|suave|2|x.xxx.xxx.xx.x..|.31|3|.66|-.12|.08|.52|.43|.45|.66|.18|1|1",
  "Amanecer|suave|2|xxxxxxx.xxxx.xx.|.34|3|.51|-.24|.12|.47|.53|.45|.69|.1|1|0",
  "Eco Lejano|suave|2|xx.xx.xx.xx.x.xx|.24|1|.64|-.13|.02|.49|.5|.43|.69|.2|1|0",
  "Nube|suave|2|xxx.xxx.xxx.x.x.|.34|4|.58|-.3|.12|.43|.36|.46|.4|.03|1|0",
  "Pluma|suave|2|xx.xx.xx.xx.x.xx|.29|1|.4|-.05|.07|.45|.55|.45|.57|.18|1|0",
  "Algodón|suave|2|x.xxx.xxx.xx.x..|.43|0|.48|-.07|.11|.54|.38|.48|.45|.09|1|0",
  "Vapor|suave|0|x.x..x.x.x..x.xx|.43|2|.34|-.11|.11|.43|.43|.25|.4|.12|1|1",
  "Marea Baja|suave|0|x...x...x...x...|.26|4|.32|0|.08|.4|.53|.34|.4|.13|1|0",
  "Hook de Club|medio|3|xx.xx.x.xx.x..x.|.35|2|.25|.15|.3|.6|1|.1|.25|.15|1|0",
  "Pasillo Dub|medio|1|x.x.x.x.x.x.x.x.|.7|4|.6|-.35|.15|.55|.85|.2|.45|.1|1|0",
  "Eco Rolling|medio|2|x.xx.x.xx.xx.x.x|.55|2|.35|.3|.2|.6|.9|.12|.35|.3|1|1",
  "Groove Diario|medio|3|x.xx.x.xx.xx.x.x|.44|3|.35|0|.34|.68|.73|.11|.38|.28|1|0",
  "After|medio|3|xxx.xxx.xxx.x.x.|.43|3|.4|.14|.23|.54|.6|.12|.43|.06|1|1",
  "Ola|medio|3|xx.xx.x.xx.x..x.|.31|3|.28|-.08|.18|.57|.63|.24|.36|.25|1|0",
  "Pulso|medio|3|x...x...x...x...|.41|2|.31|-.17|.16|.64|.74|.11|.38|.09|1|0",
  "Vaivén|medio|2|x.xxx.xxx.xx.x..|.52|1|.32|.07|.27|.5|.76|.13|.43|.27|1|0",
  "Ritmo Fino|medio|3|x..xx..x.xx.x..x|.4|3|.33|-.18|.32|.58|.65|.13|.34|.3|1|0",
  "Cortina|medio|3|x.xxx.xxx.xx.x..|.34|4|.32|.16|.13|.66|.8|.22|.42|.11|1|0",
  "Bounce|medio|3|x..x..x..x..x.x.|.4|1|.44|.23|.19|.53|.74|.19|.36|.08|1|1",
  "Swing House|medio|3|x...x...x...x...|.44|4|.27|.11|.24|.52|.67|.24|.28|.22|1|0",
  "Loft|medio|3|x..xx..x.xx.x..x|.46|0|.33|.13|.17|.67|.67|.15|.3|.07|1|0",
  "Stutter 1/32|fuerte|4|xxxx....xxxx.x.x|.2|0|.15|0|.45|.8|1|.02|.1|0|1|0",
  "Radio Rota|fuerte|3|x..xx..x.xx.x..x|.3|0|.2|.6|.7|.7|1|.05|.15|.2|1|0",
  "Picado|fuerte|3|xxxxxxx.xxxx.xx.|.69|0|.17|.07|.31|.62|.95|.08|.29|.09|1|0",
  "Martillo|fuerte|4|xxxx....xxxx.x.x|.67|2|.3|.31|.48|.69|.95|.04|.17|.13|1|0",
  "Ráfaga|fuerte|3|x.......x.x.....|.42|2|.16|.43|.51|.78|.89|.06|.25|.19|1|1",
  "Golpe Seco|fuerte|3|xxxxxxx.xxxx.xx.|.43|0|.29|.4|.4|.71|.96|.04|.22|.03|1|0",
  "Túnel|fuerte|3|xxx.xxx.xxx.x.x.|.31|4|.18|-.12|.42|.68|.97|.09|.25|.05|1|0",
  "Metralla|fuerte|4|x.......x.x.....|.66|1|.21|-.18|.3|.71|.91|.12|.13|.16|1|0",
  "Sirena|fuerte|3|xxxx....xxxx.x.x|.56|4|.35|-.14|.4|.7|.96|.04|.27|.16|1|0",
  "Pista Caliente|fuerte|3|xx..xx..xx..xx..|.57|1|.38|0|.57|.68|1|.12|.15|.21|1|0",
  "Peak Time|fuerte|3|xx.x.xx.x.xx.x.x|.44|3|.29|0|.44|.76|.94|.05|.23|.04|1|1",
  "Drop|fuerte|3|xxxxxxx.xxxx.xx.|.62|1|.17|.38|.41|.75|.87|.1|.3|0|1|0",
  "Láser|fuerte|4|xxx.xxx.xxx.x.x.|.53|3|.25|-.06|.59|.7|.95|.04|.2|.02|1|0",
  "Trituradora|extremo|4|x.x..x.x.x..x.xx|.54|4|.36|.33|.62|.97|.96|.01|.04|.08|1|0",
  "Glitch|extremo|4|xx.xx.x.xx.x..x.|.78|3|.48|.67|.67|.94|.99|.04|.09|.14|1|0",
  "Tormenta|extremo|4|x.xx.x.xx.xx.x.x|.47|0|.31|-.66|.86|.91|.95|.02|.07|.04|1|0",
  "Descarga|extremo|4|xx..xx..xx..xx..|.46|2|.29|-.48|.86|.93|.97|.03|.1|.07|1|0",
  "Caos|extremo|3|xx..xx..xx..xx..|.77|3|.47|.57|.67|.77|1|.04|.12|.05|1|1",
  "Sierra|extremo|3|x..x..x..x..x.x.|.59|4|.23|.45|.87|.93|.99|.02|.04|.16|1|0",
  "Apagón|extremo|4|xx.x.xx.x.xx.x.x|.74|2|.26|-.39|.83|.85|.96|.04|.11|.03|1|0",
  "Robot|extremo|3|x..x..x..x..x.x.|.52|3|.21|-.33|.74|.82|.97|.01|.12|.05|1|0",
  "Estática|extremo|4|x.......x.x.....|.58|4|.39|.45|.79|.83|.98|.05|.14|.17|1|0",
  "Granada|extremo|4|x...x...x...x...|.59|2|.12|.63|.69|.79|.96|.04|.04|.12|1|0",
  "Vórtice|extremo|4|xx.xx.xx.xx.x.xx|.55|0|.4|.45|.77|.92|1|.02|.12|.16|1|1",
  "Colapso|extremo|4|xx.x.xx.x.xx.x.x|.44|1|.32|.45|.55|.77|.97|.01|.08|.12|1|0",
].map((row) => {
  const [name, level, chop, pattern, ...n] = row.split("|");
  const [delay, div, reverb, filter, drive, mix, depth, attack, release, swing, gate, triplet] = n.map(Number);
  return { name, level, pattern, values: { chop: Number(chop), delay, div, reverb, filter, drive, mix, depth, attack, release, swing }, gate: gate === 1, triplet: triplet === 1 };
});

const DIVS = ["1/16", "1/8", "1/8D", "1/4", "1/4D"];
const KNOB_KEYS = ["chop", "delay", "reverb", "filter", "drive", "mix", "depth", "attack", "release", "swing"];
const TWEENED = ["delay", "reverb", "filter", "drive", "mix", "depth", "attack", "release", "swing"];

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
