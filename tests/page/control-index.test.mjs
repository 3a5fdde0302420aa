// Every control carries its parameter's index where JUCE's front-end library looks for it, and inside the
// plug-in the library tells the editor the index of the control under the pointer (for the host's own menu).

import { test } from "node:test";
import assert from "node:assert/strict";
import { readParameters } from "../../scripts/page-parameters.mjs";
import { useBrowser, openPage, sent, clearSent } from "./helpers.mjs";

const ctx = useBrowser();

const { parameters: PARAMETERS } = readParameters();
const ATTRIBUTE = "controlparameterindex";
const INDEX_EVENT = "__juce__controlParameterIndexChanged";

// The control that sets each parameter: its knob, its step button, or these.
const OTHER_CONTROLS = { div: "#knob-wrap-delay .sub", bypass: "#bypassToggle", gate: "#gateToggle", triplet: "#tripletToggle" };

function controlOf(p) {
  if (p.knob) return "#knob-wrap-" + p.id;
  if (p.step !== undefined) return `#pattern button:nth-child(${p.step + 1})`;
  return OTHER_CONTROLS[p.id];
}

test("every parameter's control, and only those, carries the parameter's index", async () => {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { plugin: true });
  for (const p of PARAMETERS) {
    const selector = controlOf(p);
    assert.ok(selector, `${p.id} has a control`);
    assert.equal(await page.getAttribute(selector, ATTRIBUTE), String(p.index), p.id);
  }
  const marked = await page.evaluate((name) => document.querySelectorAll(`[${name}]`).length, ATTRIBUTE);
  assert.equal(marked, PARAMETERS.length, "one mark a parameter");
});

test("the pointer over a control tells the plug-in that control's index, and -1 away from every control", async () => {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { plugin: true, prefs: { guideSeen: true, help: false } });
  const away = { x: 2, y: 2 };
  await page.mouse.move(away.x, away.y);
  await clearSent(page);

  const told = [];
  const expected = [];
  for (const p of PARAMETERS) {
    const box = await page.locator(controlOf(p)).boundingBox();
    const point = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    // The point hits this control rather than one inside it or over it.
    const hit = await page.evaluate(({ x, y, name }) => document.elementFromPoint(x, y)?.closest(`[${name}]`)?.getAttribute(name), { ...point, name: ATTRIBUTE });
    assert.equal(hit, String(p.index), `${p.id} is under its own centre`);
    await page.mouse.move(point.x, point.y);
    await page.mouse.move(away.x, away.y);
    expected.push(String(p.index), -1);
  }
  for (const m of await sent(page)) if (m.eventId === INDEX_EVENT) told.push(m.payload);
  assert.deepEqual(told, expected);
});

test("alone in a browser the controls are marked and moving the pointer over them raises no error", async () => {
  const { page, logs } = await openPage(ctx.chrome.browser, ctx.server.url);
  assert.equal(await page.getAttribute("#knob-wrap-filter", ATTRIBUTE), String(PARAMETERS.find((p) => p.id === "filter").index));
  await page.mouse.move(200, 500);
  await page.mouse.move(300, 600);
  assert.deepEqual(logs.filter((l) => l.type === "error" || l.type === "pageerror"), []);
});
