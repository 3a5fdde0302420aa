// The page inside the plug-in, against a fake bridge: relay handshake, sends, gestures,
// native functions, the meter event and the failure paths.

import { test } from "node:test";
import assert from "node:assert/strict";
import { useBrowser, openPage, emit, sent, clearSent, knobValue, SLIDER_IDS, TOGGLE_IDS } from "./helpers.mjs";

const ctx = useBrowser();

const nextFrames = (page, n = 2) =>
  page.evaluate((count) => new Promise((resolve) => {
    const tick = () => (--count <= 0 ? resolve() : requestAnimationFrame(tick));
    requestAnimationFrame(tick);
  }), n);

// Messages of one kind that the page posted on a relay.
const relayMessages = (messages, eventType) =>
  messages.filter((m) => m.payload && m.payload.eventType === eventType).map((m) => m.eventId);

const invocations = (messages, name) =>
  messages.filter((m) => m.eventId === "__juce__invoke" && m.payload.name === name).map((m) => m.payload.params);

const RANGES = {
  chop: [0, 4, 1], div: [0, 4, 1], delay: [0, 1, 0], reverb: [0, 1, 0], filter: [-1, 1, 0], drive: [0, 1, 0],
  mix: [0, 1, 0], out: [-12, 6, 0], depth: [0, 1, 0], attack: [0, 1, 0], release: [0, 1, 0], swing: [0, 1, 0],
};

// What the plug-in's attachments answer to the initial request.
async function answerSlider(page, id, value) {
  const [start, end, interval] = RANGES[id];
  await emit(page, "__juce__slider" + id, { eventType: "propertiesChanged", start, end, skew: 1, interval, name: id, label: "", numSteps: 100, parameterIndex: 0 });
  await emit(page, "__juce__slider" + id, { eventType: "valueChanged", value });
}

test("connecting: every relay asks for its value, host answers are shown and never sent back", async () => {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { plugin: true });
  const messages = await sent(page);
  const asked = relayMessages(messages, "requestInitialUpdate");
  assert.deepEqual(new Set(asked), new Set([...SLIDER_IDS.map((id) => "__juce__slider" + id), ...TOGGLE_IDS.map((id) => "__juce__toggle" + id)]));
  assert.equal(asked.length, SLIDER_IDS.length + TOGGLE_IDS.length, "each relay asks once");

  assert.equal(await page.evaluate(() => document.body.classList.contains("in-plugin")), true);
  assert.equal(await page.textContent("#srcTag"), "En vivo");
  assert.equal(await page.isVisible(".brief"), false);

  // A range that comes before any value does not show the twin's placeholder 0.
  await emit(page, "__juce__sliderfilter", { eventType: "propertiesChanged", start: -1, end: 1, skew: 1, interval: 0 });
  assert.equal(await page.textContent("#knob-wrap-filter .value"), "HP 44Hz");
  assert.equal(await page.textContent("#presetName"), "Hook de Club");

  // A saved project that matches no preset.
  await clearSent(page);
  await answerSlider(page, "filter", -0.5);
  await answerSlider(page, "chop", 1);
  await answerSlider(page, "out", 20);
  await emit(page, "__juce__togglestep7", { eventType: "valueChanged", value: true });
  await emit(page, "__juce__togglebypass", { eventType: "valueChanged", value: true });
  await emit(page, "__juce__togglegate", { eventType: "valueChanged", value: false });

  assert.equal(await page.textContent("#knob-wrap-filter .value"), "LP 2.0kHz");
  assert.equal(await page.textContent("#knob-wrap-chop .value"), "1/4");
  assert.equal(await page.textContent("#knob-wrap-out .value"), "+6.0 dB", "out of range is clamped");
  assert.equal(await page.getAttribute('#pattern button[aria-label="Paso 8"]', "aria-pressed"), "true");
  assert.equal(await page.getAttribute("#bypassToggle", "aria-pressed"), "true");
  assert.equal(await page.evaluate(() => document.getElementById("plugin").classList.contains("bypassed")), true);
  assert.equal(await page.textContent("#patternRate"), "Gate apagado");
  assert.equal(await page.textContent("#presetName"), "Personalizado");
  assert.equal(await page.textContent("#presetGenre"), "Tu ajuste");

  assert.deepEqual(relayMessages(await sent(page), "valueChanged"), [], "host values are not echoed");
});

test("a project equal to a preset shows that preset", async () => {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { plugin: true });
  // Values as the plug-in stores them (single precision), "Pulso" from the table.
  const pulso = { chop: 3, delay: 0.41, div: 2, reverb: 0.31, filter: -0.17, drive: 0.16, mix: 0.64, depth: 0.74, attack: 0.11, release: 0.38, swing: 0.09 };
  for (const [id, v] of Object.entries(pulso)) await answerSlider(page, id, Math.fround(v));
  const pattern = "x...x...x...x...";
  for (let i = 0; i < 16; i++) await emit(page, "__juce__togglestep" + i, { eventType: "valueChanged", value: pattern[i] === "x" });
  assert.equal(await page.textContent("#presetName"), "Pulso");
  assert.equal(await page.textContent("#presetGenre"), "Intensidad · Medio");
});

test("sends are normalised over the page range and converted back by the relay's start and end", async () => {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { plugin: true });
  for (const id of ["out", "filter", "chop"]) await answerSlider(page, id, id === "chop" ? 3 : 0);
  await clearSent(page);

  await page.focus("#knob-out");
  await page.keyboard.press("End");
  await page.keyboard.press("Home");
  await page.focus("#knob-filter");
  await page.keyboard.press("PageUp");
  await page.focus("#knob-chop");
  await page.keyboard.press("ArrowDown");
  await page.click("#gateToggle");

  const values = (await sent(page))
    .filter((m) => m.payload.eventType === "valueChanged")
    .map((m) => [m.eventId, m.payload.value]);
  assert.equal(values.length, 5);
  assert.deepEqual(values[0], ["__juce__sliderout", 6]);
  assert.deepEqual(values[1], ["__juce__sliderout", -12]);
  assert.equal(values[2][0], "__juce__sliderfilter");
  assert.ok(Math.abs(values[2][1] - 0.32) < 1e-9, `filter 0 + 4 × 2/25 = 0.32, got ${values[2][1]}`);
  assert.deepEqual(values[3], ["__juce__sliderchop", 2]);
  assert.deepEqual(values[4], ["__juce__togglegate", false]);
});

test("a knob drag is one host gesture, also when the pointer leaves the dial", async () => {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { plugin: true });
  await answerSlider(page, "filter", 0);
  await clearSent(page);
  const box = await page.locator("#knob-filter").boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (let dy = 10; dy <= 60; dy += 10) await page.mouse.move(x + dy * 3, y - dy); // wanders off the dial
  await page.mouse.up();

  const filterMsgs = (await sent(page)).filter((m) => m.eventId === "__juce__sliderfilter").map((m) => m.payload.eventType);
  assert.equal(filterMsgs[0], "sliderDragStarted");
  assert.equal(filterMsgs.at(-1), "sliderDragEnded");
  assert.equal(filterMsgs.filter((t) => t === "sliderDragStarted").length, 1);
  assert.equal(filterMsgs.filter((t) => t === "sliderDragEnded").length, 1);
  assert.ok(filterMsgs.filter((t) => t === "valueChanged").length >= 5);
  assert.ok(Math.abs((await knobValue(page, "filter")) - (60 / 180) * 2) < 1e-9);
});

test("preferences come from ywGetPrefs and go to ywSetPref", async () => {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { plugin: true, prefs: { guideSeen: true, help: false } });
  await page.waitForFunction(() => document.getElementById("guideBtn").textContent === "?");
  assert.equal(await page.getAttribute("#guideBtn", "aria-pressed"), "false");
  assert.equal(await page.isVisible("#learn"), false);

  await clearSent(page);
  await page.click("#guideBtn");
  assert.deepEqual(invocations(await sent(page), "ywSetPref"), [["help", true]]);
  assert.equal(await page.evaluate(() => localStorage.getItem("ywTindrel.prefs")), null, "nothing goes to local storage");
});

test("ywResize: the window height, once per new height, smaller with help off", async () => {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { plugin: true, prefs: { guideSeen: true, help: true } });
  await nextFrames(page);
  const height = () => page.evaluate(() => document.getElementById("plugin").getBoundingClientRect().height);
  const resizes = async () => invocations(await sent(page), "ywResize").map((p) => p[0]);

  const first = await resizes();
  assert.equal(first.at(-1), Math.ceil(await height()));
  for (let i = 1; i < first.length; i++) assert.notEqual(first[i], first[i - 1]);

  // Two changes that both end on the next whole pixel send one call.
  await clearSent(page);
  await page.evaluate(() => {
    const h = document.getElementById("plugin").getBoundingClientRect().height;
    const gap = Math.ceil(h) - h;
    const pad = document.createElement("div");
    pad.id = "pad";
    pad.style.height = gap + 0.3 + "px";
    document.getElementById("plugin").append(pad);
    window.__secondPad = gap + 0.6 + "px";
  });
  await nextFrames(page);
  await page.evaluate(() => { document.getElementById("pad").style.height = window.__secondPad; });
  await nextFrames(page);
  const padded = await resizes();
  assert.equal(padded.length, 1);
  assert.equal(padded[0], Math.ceil(await height()));
  await page.evaluate(() => document.getElementById("pad").remove());
  await nextFrames(page);

  // Help off: the strip goes and the editor is asked to shrink at once, with no frame in between.
  await clearSent(page);
  const learnHeight = await page.evaluate(() => document.getElementById("learn").getBoundingClientRect().height);
  await page.evaluate(() => document.getElementById("guideBtn").click());
  const afterOff = await resizes();
  assert.equal(afterOff.length, 1);
  assert.ok(padded[0] - afterOff[0] >= learnHeight, `shrinks by at least the strip: ${padded[0]} -> ${afterOff[0]}`);
});

test("ywMeter drives the running step, the readout, the clip lamp and the tempo chip", async () => {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { plugin: true });
  const meter = (o) => emit(page, "ywMeter", { pkL: 0, pkR: 0, rmsL: 0, rmsR: 0, step: 0, bpm: 124, ...o });
  const nowStep = () => page.evaluate(() => [...document.querySelectorAll("#pattern button.now")].map((b) => b.getAttribute("aria-label")));

  await meter({ pkL: 0.5, pkR: 0.25, rmsL: 0.3, rmsR: 0.1, step: 5 });
  await nextFrames(page);
  assert.deepEqual(await nowStep(), ["Paso 6"]);
  assert.equal(await page.textContent("#peakRead"), "-6.0");
  const fills = await page.evaluate(() => ["rmsL", "rmsR"].map((id) => document.getElementById(id).style.clipPath));
  // -10.5 dB and -20 dB on a +6..-60 dB scale
  assert.equal(fills[0], `inset(${((1 - (20 * Math.log10(0.3) + 60) / 66) * 100).toFixed(2)}% 0px 0px)`);
  assert.equal(fills[1], `inset(${((1 - 40 / 66) * 100).toFixed(2)}% 0px 0px)`);

  // Readout colour follows the number shown.
  await meter({ pkL: Math.pow(10, -2.9 / 20) });
  await nextFrames(page);
  assert.equal(await page.textContent("#peakRead"), "-2.9");
  assert.equal(await page.evaluate(() => document.getElementById("peakRead").classList.contains("hot")), true);

  // Exactly full scale is not clipping; anything above lights the lamp for 1.5 s.
  await meter({ pkL: 1, pkR: 1 });
  await nextFrames(page, 3);
  assert.equal(await page.textContent("#peakRead"), "0.0");
  assert.equal(await page.evaluate(() => document.getElementById("clipLed").classList.contains("on")), false);
  // Time the lamp inside the page, so a slow test machine cannot blur the figure.
  await page.evaluate(() => {
    const led = document.getElementById("clipLed");
    window.__lamp = [];
    new MutationObserver(() => window.__lamp.push([led.classList.contains("on"), performance.now()]))
      .observe(led, { attributes: true, attributeFilter: ["class"] });
  });
  await meter({ pkL: 1.0001 });
  await nextFrames(page);
  assert.equal(await page.evaluate(() => document.getElementById("clipLed").classList.contains("on")), true);
  assert.equal(await page.textContent("#learnKey"), "Clipping");
  assert.equal(await page.evaluate(() => document.getElementById("learnText").classList.contains("warn")), true);
  const silentAt = await page.evaluate(() => {
    window.__JUCE__.backend.emitByBackend("ywMeter", JSON.stringify({ pkL: 0, pkR: 0, rmsL: 0, rmsR: 0, step: 0, bpm: 124 }));
    return performance.now();
  });
  await page.waitForFunction(() => !document.getElementById("clipLed").classList.contains("on"), null, { timeout: 5000 });
  const lamp = await page.evaluate(() => window.__lamp);
  assert.deepEqual(lamp.map(([on]) => on), [true, false]);
  // Counted from the last clipping reading, which a slow test machine may deliver late.
  const litFor = lamp[1][1] - lamp[0][1];
  const afterLast = lamp[1][1] - silentAt;
  assert.ok(litFor >= 1480 && afterLast < 2000, `lit for ${litFor} ms, ${afterLast} ms after the last clipping reading`);
  assert.equal(await page.textContent("#learnKey"), "Cómo usarlo");

  // Tempo: zero, missing and changes of .01 or less leave the chip alone.
  const chipAfter = async (payload) => {
    await emit(page, "ywMeter", { pkL: 0, pkR: 0, rmsL: 0, rmsR: 0, step: 0, ...payload });
    return page.textContent("#bpmVal");
  };
  assert.equal(await chipAfter({ bpm: 0 }), "124");
  assert.equal(await chipAfter({}), "124");
  assert.equal(await chipAfter({ bpm: 124.01 }), "124");
  assert.equal(await chipAfter({ bpm: 123.456 }), "123.5");
  assert.equal(await chipAfter({ bpm: 128 }), "128");
});

test("the running step is not marked while the chop is off", async () => {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { plugin: true });
  await answerSlider(page, "chop", 0);
  await emit(page, "ywMeter", { pkL: 0, pkR: 0, rmsL: 0, rmsR: 0, step: 9, bpm: 124 });
  await nextFrames(page);
  assert.equal(await page.locator("#pattern button.now").count(), 0);
  await answerSlider(page, "chop", 2);
  await emit(page, "ywMeter", { pkL: 0, pkR: 0, rmsL: 0, rmsR: 0, step: 10, bpm: 124 });
  await nextFrames(page);
  assert.equal(await page.getAttribute("#pattern button.now", "aria-label"), "Paso 11");
});

test("failures: the source tag tells, the console says why, the page keeps working", async (t) => {
  await t.test("library missing", async () => {
    const { page, logs } = await openPage(ctx.chrome.browser, ctx.server.url, {
      plugin: true, waitConnected: false,
      beforeGoto: (p) => p.route("**/juce/index.js", (route) => route.fulfill({ status: 404, body: "" })),
    });
    await page.waitForFunction(() => document.getElementById("srcTag").textContent === "Sin conexión con el plugin");
    assert.ok(logs.some((l) => l.type === "error" && l.text.startsWith("YW Tindrel: no se pudo conectar con el plugin")));
    // Simulated voice keeps the meter moving.
    await page.waitForFunction(() => document.getElementById("peakRead").textContent !== "-∞");
  });

  await t.test("uncaught error", async () => {
    const { page, logs } = await openPage(ctx.chrome.browser, ctx.server.url, { plugin: true });
    await page.evaluate(() => setTimeout(() => { throw new Error("boom"); }, 0));
    await page.waitForFunction(() => document.getElementById("srcTag").textContent === "Error en la interfaz: cierra y abre el plugin");
    assert.ok(logs.some((l) => l.type === "error" && /^YW Tindrel: .*boom.*línea \d+/.test(l.text)), JSON.stringify(logs));
  });

  await t.test("ywSetPref and ywResize failing", async () => {
    const { page, logs } = await openPage(ctx.chrome.browser, ctx.server.url, { plugin: true });
    await page.evaluate(() => { window.__fake.failSetPref = true; window.__fake.failResize = true; });
    await page.click("#guideBtn");
    assert.equal(await page.textContent("#guideBtn"), "?", "the page keeps the new value");
    await page.keyboard.press("Escape");
    await page.click("#guideBtn"); // help off: a new height
    assert.ok(logs.some((l) => l.text.startsWith("YW Tindrel: no se pudo guardar")));
    assert.ok(logs.some((l) => l.text.startsWith("YW Tindrel: no se pudo cambiar el tamaño")));
    assert.equal(await page.isVisible("#learn"), false);
  });
});

// A point where the element itself, not a child with a help key of its own, is under the pointer.
const hoverPoints = (page) => page.evaluate(() => [...document.querySelectorAll("#plugin [data-help]")].map((el) => {
  const r = el.getBoundingClientRect();
  for (let fy = 0.5; fy < 1; fy += 0.1) {
    for (let fx = 0.5; fx < 1; fx += 0.05) {
      const x = r.left + r.width * fx;
      const y = r.top + r.height * fy;
      if (document.elementFromPoint(x, y)?.closest("[data-help]") === el) return { key: el.dataset.help, x, y };
    }
  }
  return { key: el.dataset.help, x: null, y: null };
}));

test("the editor keeps its height while the pointer visits every help key, and the strip names each", async () => {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { plugin: true, prefs: { guideSeen: true, help: true } });
  await page.evaluate(() => document.fonts.ready);
  await nextFrames(page);
  const points = await hoverPoints(page);
  assert.deepEqual(points.filter((p) => p.x === null), [], "every help key can be pointed at");
  await clearSent(page);

  const titles = new Set();
  for (const { x, y } of points) {
    await page.mouse.move(x, y);
    await nextFrames(page);
    titles.add(await page.textContent("#learnKey"));
  }
  await page.mouse.move(2, 2);
  await emit(page, "ywMeter", { pkL: 1.5, pkR: 1.5, rmsL: 0.5, rmsR: 0.5, step: 0, bpm: 124 });
  await page.waitForFunction(() => document.getElementById("learnText").classList.contains("warn"));
  await nextFrames(page);

  assert.equal(titles.size, points.length, "each key shows its own title");
  assert.deepEqual(invocations(await sent(page), "ywResize"), []);
});
