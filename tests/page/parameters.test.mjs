// The page's parameters and curves (page/script/parameters.js and curves.js, on the constants of the parameters
// file) against the plug-in's own as its build writes them into the parameters file: choice names, step lengths,
// the filter's curve and the gate's times as the engine computes them at a few settings, the sliders' ranges and
// the start state.

import { test } from "node:test";
import assert from "node:assert/strict";
import { build } from "esbuild";
import { useBrowser, openPage, SCRIPT_DIR } from "./helpers.mjs";
import { parametersAlias, readParameters } from "../../scripts/page-parameters.mjs";

const ctx = useBrowser();

// The plug-in's parameters by id, with the curves' constants.
function nativeParameters() {
  const { parameters, curves } = readParameters();
  return { byId: Object.fromEntries(parameters.map((p) => [p.id, p])), curves };
}

// A page running the parameters and curves modules, bundled as the page build bundles them, with the state record
// they start the page in; all are exported as window.pageTables.
async function tablesPage() {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { href: "about:blank" });
  const bundled = await build({
    stdin: { contents: 'export * from "./parameters.js";\nexport * from "./curves.js";\nexport { state } from "./state.js";', resolveDir: SCRIPT_DIR },
    bundle: true, alias: parametersAlias(), format: "iife", globalName: "pageTables", write: false, logLevel: "warning",
  });
  await page.addScriptTag({ content: bundled.outputFiles[0].text });
  return page;
}

const both = async () => ({ ...nativeParameters(), page: await tablesPage() });

// Values at the settings the plug-in sampled its curve at, from the page's function of that name.
const pageCurve = (page, name, points) => page.evaluate(([fn, settings]) => settings.map((s) => pageTables[fn](s)), [name, points.map(([s]) => s)]);

function assertClose(actual, expected, what) {
  assert.ok(Math.abs(actual - expected) <= 1e-5 * Math.max(1, Math.abs(expected)), `${what}: page ${actual}, plug-in ${expected}`);
}

test("choice names and step lengths", async () => {
  const { byId: native, curves, page } = await both();
  const tables = await page.evaluate(() => {
    const { CHOP_RATES, DELAY_DIVS, CHOP_BEATS, OFF_STEP_BEATS, TRIPLET_STEP } = pageTables;
    return { CHOP_RATES, DELAY_DIVS, CHOP_BEATS, OFF_STEP_BEATS, TRIPLET_STEP };
  });
  assert.deepEqual(tables.CHOP_RATES, native.chop.choices);
  assert.deepEqual(tables.DELAY_DIVS, native.div.choices);
  assert.deepEqual(tables.CHOP_BEATS, curves.chopStepBeats);
  assert.equal(tables.OFF_STEP_BEATS, curves.offStepBeats);
  assertClose(tables.TRIPLET_STEP, curves.tripletStep, "triplet step");
});

test("the simulated voice's steps start where the plug-in's swing puts them", async () => {
  const { byId: native, page } = await both();
  assert.ok(native.swing.delaySteps.length >= 3);
  for (const [swing, delay] of native.swing.delaySteps) {
    const steps = await page.evaluate(([sw, d]) => [0.999, 1 + d - 1e-6, 1 + d + 1e-6, 2, 17 + d + 1e-6].map((p) => pageTables.swungStepAt(p, sw)), [swing, delay]);
    assert.deepEqual(steps, [0, 0, 1, 2, 1], `swing ${swing}`);
  }
});

test("the filter's dead zone and cut-off curves, the gate's attack and release times, and the swing's delay", async () => {
  const { byId: native, curves: constants, page } = await both();
  assert.equal(await page.evaluate(() => pageTables.FILTER_DEAD_ZONE), constants.filterDeadZone);
  const curves = [
    ["lowPassHz", native.filter.lowPassHz],
    ["highPassHz", native.filter.highPassHz],
    ["attackMs", native.attack.ms],
    ["releaseMs", native.release.ms],
    ["swingDelaySteps", native.swing.delaySteps],
  ];
  for (const [name, points] of curves) {
    assert.ok(points.length >= 4, name);
    const values = await pageCurve(page, name, points);
    points.forEach(([setting, expected], i) => assertClose(values[i], expected, `${name}(${setting})`));
  }
});

test("every slider's range, and the start state is the plug-in's defaults", async () => {
  const { byId: native, page } = await both();
  const { ranges, start } = await page.evaluate(() => ({ ranges: pageTables.RANGES, start: pageTables.state }));
  const sliders = Object.values(native).filter((p) => p.kind !== "switch");
  assert.deepEqual(Object.keys(ranges).sort(), sliders.map((p) => p.id).sort());
  for (const p of sliders) {
    assert.deepEqual(ranges[p.id], p.kind === "choice" ? [0, p.choices.length - 1] : p.range, p.id);
  }

  for (const p of Object.values(native)) {
    const step = /^step(\d+)$/.exec(p.id);
    const startValue = step ? start.pattern[Number(step[1])] : start[p.id];
    if (p.kind === "continuous") assertClose(startValue, p.default, p.id);
    else assert.equal(startValue, p.default, p.id);
  }
});
