// Look: screenshots at the sizes that matter, breakpoints, tokens, the hidden rule,
// reduced motion and the in-plug-in frame.

import { test, before } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { readParameters } from "../../scripts/page-parameters.mjs";
import { useBrowser, openPage, emit, ensureOutDir, closePages } from "./helpers.mjs";

const ctx = useBrowser();
// The large knobs' row, from the parameters file.
const LARGE_KNOBS = readParameters().parameters.filter((p) => p.knob?.group === "main").length;
let outDir;

before(async () => {
  outDir = await ensureOutDir();
});

// Let the voice run a little so the visualizer and meter have something to show.
async function settle(page, ms = 1200) {
  await page.evaluate(() => document.fonts.ready);
  await page.waitForTimeout(ms);
}

const shot = (page, name, fullPage = true) => page.screenshot({ path: join(outDir, name), fullPage });

// Do what the editor does with the page's height request: take it as the view's height.
async function followResize(page) {
  const h = await page.evaluate(() => window.__sent.filter((m) => m.eventId === "__juce__invoke" && m.payload.name === "ywResize").at(-1)?.payload.params[0]);
  assert.ok(h >= 500 && h <= 1000, `asked for ${h} px`);
  await page.setViewportSize({ width: 980, height: h });
}

test("screenshots", async (t) => {
  await t.test("980 px in a browser", async () => {
    const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { width: 980 });
    await settle(page);
    await shot(page, "browser-980.png");
  });
  await t.test("980 px inside the plug-in, live meter", async () => {
    const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { width: 980, height: 800, plugin: true });
    await emit(page, "ywMeter", { pkL: 0.9, pkR: 0.85, rmsL: 0.45, rmsR: 0.4, step: 6, bpm: 126 });
    await followResize(page);
    await settle(page, 600);
    await shot(page, "plugin-980.png", false);
  });
  await t.test("980 px inside the plug-in, menu open", async () => {
    const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { width: 980, height: 800, plugin: true });
    await followResize(page);
    await page.click("#presetBtn");
    await settle(page, 400);
    await shot(page, "plugin-980-menu.png", false);
  });
  await t.test("980 px inside the plug-in, guide on step 3", async () => {
    const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { width: 980, height: 800, plugin: true });
    await followResize(page);
    await page.click("#learnGuide");
    await page.click("#guideNext");
    await page.click("#guideNext");
    await settle(page, 400);
    await shot(page, "plugin-980-guide.png", false);
  });
  await t.test("760 px", async () => {
    const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { width: 760 });
    await settle(page);
    await shot(page, "browser-760.png");
  });
  await t.test("500 px", async () => {
    const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { width: 500 });
    await settle(page);
    await shot(page, "browser-500.png");
  });
  await t.test("420 px", async () => {
    const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { width: 420 });
    await settle(page);
    await shot(page, "browser-420.png");
  });
  await t.test("980 px with reduced motion", async () => {
    const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { width: 980, reducedMotion: true });
    await settle(page, 400);
    await shot(page, "browser-980-reduced-motion.png");
  });
});

const layout = (page) => page.evaluate(() => {
  const cols = (id) => getComputedStyle(document.getElementById(id)).gridTemplateColumns.split(" ").length;
  document.getElementById("presetMenu").hidden = false; // a hidden grid reports no tracks
  const stage = getComputedStyle(document.querySelector(".stage")).gridTemplateColumns.split(" ");
  const scope = document.getElementById("scopeBox").getBoundingClientRect();
  const meter = document.getElementById("meterBox").getBoundingClientRect();
  return {
    knobs: cols("knobs"),
    menu: cols("presetMenu"),
    meterWidth: stage.length === 2 ? stage[1] : null,
    meterBelow: meter.top >= scope.bottom - 1,
    meterCells: getComputedStyle(document.getElementById("meterBox")).gridTemplateColumns.split(" ").length,
    barsHeight: Math.round(document.querySelector(".bars").getBoundingClientRect().height),
    scale: [...document.querySelectorAll(".scale span")].filter((l) => l.offsetParent).map((l) => l.textContent),
  };
});

test("breakpoints: a column a large knob, half as many, then two; meter strip under the scope at 420 px", async () => {
  // Half a column count rounds as CSS rounds it, up from one half.
  const half = Math.round(LARGE_KNOBS / 2);
  const cases = [
    [980, { knobs: LARGE_KNOBS, menu: 4, meterWidth: "92px", meterBelow: false, scale: ["+6", "0", "-6", "-12", "-24", "-48"] }],
    [761, { knobs: LARGE_KNOBS, menu: 4, meterWidth: "92px", meterBelow: false }],
    [760, { knobs: half, menu: 2, meterWidth: "78px", meterBelow: false }],
    [421, { knobs: half, menu: 2, meterWidth: "78px", meterBelow: false }],
    [420, { knobs: 2, menu: 2, meterWidth: null, meterBelow: true, meterCells: 4, barsHeight: 120, scale: ["+6", "0", "-6", "-12", "-24", "-48"] }],
  ];
  for (const [width, expected] of cases) {
    const { page, context } = await openPage(ctx.chrome.browser, ctx.server.url, { width });
    const got = await layout(page);
    const picked = Object.fromEntries(Object.keys(expected).map((k) => [k, got[k]]));
    assert.deepEqual(picked, expected, `${width} px`);
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth > window.innerWidth);
    assert.equal(overflow, false, `${width} px: nothing sticks out sideways`);
    await context.close();
  }
});

test("tokens and the colours they give", async () => {
  // Without transitions, so colours read at once are the final ones.
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { reducedMotion: true });
  const tokens = await page.evaluate(() => {
    const css = getComputedStyle(document.documentElement);
    return Object.fromEntries(["--ink", "--panel", "--panel-2", "--line", "--bone", "--muted", "--fuchsia", "--fuchsia-dim", "--clip"]
      .map((t) => [t, css.getPropertyValue(t).trim()]));
  });
  assert.deepEqual(tokens, {
    "--ink": "#08070A", "--panel": "#110F15", "--panel-2": "#19161F", "--line": "#2A2533", "--bone": "#F4F0F5",
    "--muted": "#958D9F", "--fuchsia": "#E879F9", "--fuchsia-dim": "#7A3D86", "--clip": "#FF4D5E",
  });
  const colours = await page.evaluate(() => {
    const c = (sel, prop = "color") => getComputedStyle(document.querySelector(sel))[prop];
    document.getElementById("clipLed").classList.add("on");
    document.getElementById("peakRead").classList.add("hot");
    document.getElementById("learnText").classList.add("warn");
    return {
      bpm: c("#bpmVal"), muted: c(".chip"), brandEnd: c(".brand strong span"), clipLamp: c("#clipLed", "backgroundColor"),
      hot: c("#peakRead"), warn: c("#learnText"), openStep: c('#pattern button[aria-pressed="true"]', "backgroundColor"),
      strongBeat: c('#pattern button:nth-child(13)', "borderTopColor"), chip: c(".chip", "backgroundColor"),
    };
  });
  assert.deepEqual(colours, {
    bpm: "rgb(244, 240, 245)", muted: "rgb(149, 141, 159)", brandEnd: "rgb(232, 121, 249)", clipLamp: "rgb(255, 77, 94)",
    hot: "rgb(255, 77, 94)", warn: "rgb(255, 77, 94)", openStep: "rgb(122, 61, 134)",
    strongBeat: "rgb(58, 51, 69)", chip: "rgb(8, 7, 10)",
  });
});

test("the hidden attribute beats each element's own display", async () => {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url);
  const displays = await page.evaluate(() => ["presetMenu", "learn", "guide"].map((id) => {
    const el = document.getElementById(id);
    el.hidden = true;
    const hidden = getComputedStyle(el).display;
    el.hidden = false;
    return [id, hidden, getComputedStyle(el).display];
  }));
  assert.deepEqual(displays, [["presetMenu", "none", "grid"], ["learn", "none", "grid"], ["guide", "none", "block"]]);
});

test("reduced motion: no transitions, one still frame alone, live meter still moves", async () => {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { reducedMotion: true });
  await page.click("#tripletToggle");
  const look = await page.evaluate(() => {
    const s = getComputedStyle(document.getElementById("tripletToggle"));
    return [s.color, s.transitionDuration.split(", ").every((d) => d === "0s")];
  });
  assert.deepEqual(look, ["rgb(244, 240, 245)", true]);
  const frame = () => page.evaluate(() => document.getElementById("scope").toDataURL());
  const first = await frame();
  await page.waitForTimeout(400);
  assert.equal(await frame(), first, "alone, the scope is drawn once");

  const live = await openPage(ctx.chrome.browser, ctx.server.url, { reducedMotion: true, plugin: true });
  await emit(live.page, "ywMeter", { pkL: 0.5, pkR: 0.5, rmsL: 0.2, rmsR: 0.2, step: 3, bpm: 124 });
  await live.page.waitForFunction(() => document.getElementById("peakRead").textContent === "-6.0");
  await emit(live.page, "ywMeter", { pkL: 0.9, pkR: 0.9, rmsL: 0.2, rmsR: 0.2, step: 4, bpm: 124 });
  await live.page.waitForFunction(() => document.getElementById("peakRead").textContent === "-0.9");
});

test("inside the plug-in only the window shows and the view does not scroll", async () => {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { width: 980, height: 600, plugin: true });
  const frame = await page.evaluate(() => {
    const body = getComputedStyle(document.body);
    const plugin = getComputedStyle(document.getElementById("plugin"));
    return {
      brief: getComputedStyle(document.querySelector(".brief")).display,
      overflow: body.overflow, padding: body.padding, background: body.backgroundColor,
      radius: plugin.borderRadius, border: plugin.borderTopWidth,
      left: document.getElementById("plugin").getBoundingClientRect().left,
      width: document.getElementById("plugin").getBoundingClientRect().width,
    };
  });
  assert.deepEqual(frame, {
    brief: "none", overflow: "hidden", padding: "0px", background: "rgb(17, 15, 21)",
    radius: "0px", border: "0px", left: 0, width: 980,
  });
  await page.mouse.move(500, 500);
  await page.mouse.wheel(0, 400);
  await page.waitForTimeout(100);
  assert.equal(await page.evaluate(() => window.scrollY), 0);
});

test("narrow views: wrapped bar rows keep to the right, the menu hangs under the selector, the strip stays readable", async () => {
  for (const [width, plugin] of [[980, true], [760, false], [600, false], [500, false], [420, false]]) {
    const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { width, plugin });
    await page.evaluate(() => document.fonts.ready);
    await page.click("#presetBtn");
    const got = await page.evaluate(() => {
      const rect = (el) => el.getBoundingClientRect();
      const bar = rect(document.querySelector(".bar"));
      const items = [...document.querySelectorAll(".bar > :not(.brand)")].map(rect);
      const rowEnds = new Map();
      for (const r of items) rowEnds.set(Math.round(r.top + r.height / 2), Math.max(rowEnds.get(Math.round(r.top + r.height / 2)) ?? 0, r.right));
      const plugin = document.getElementById("plugin");
      const menu = rect(document.getElementById("presetMenu"));
      return {
        rowGaps: [...rowEnds.values()].map((right) => Math.round(bar.right - 18 - right)),
        menuBelowSelector: menu.top >= rect(document.getElementById("preset")).bottom,
        menuClearOfBypass: menu.top >= rect(document.getElementById("bypassToggle")).bottom || menu.bottom <= rect(document.getElementById("bypassToggle")).top,
        menuTop: Math.round(menu.top - rect(plugin).top - plugin.clientTop),
        textWidth: rect(document.getElementById("learnText")).width,
      };
    });
    assert.ok(got.rowGaps.every((g) => Math.abs(g) <= 1), `${width} px: every bar row ends at the right: ${got.rowGaps}`);
    assert.equal(got.menuBelowSelector, true, `${width} px: menu under the selector`);
    assert.equal(got.menuClearOfBypass, true, `${width} px: menu leaves the Bypass pill uncovered`);
    if (width === 980) assert.equal(got.menuTop, 66, "one bar row: the menu at its usual place");
    // About 45 characters of 13 px text.
    assert.ok(got.textWidth >= 290, `${width} px: the strip's text column is ${got.textWidth} px wide`);
    await closePages();
  }
});

test("keyboard focus: one fuchsia ring on every stop of the page, and the running step keeps its mark", async () => {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { plugin: true, prefs: { guideSeen: true, help: true }, reducedMotion: true });
  await emit(page, "ywMeter", { pkL: 0, pkR: 0, rmsL: 0, rmsR: 0, step: 0, bpm: 124 });
  await page.click("#presetBtn"); // the menu's entries join the tab order
  await page.focus("#guideBtn");
  await page.keyboard.press("Shift+Tab");
  await page.keyboard.press("Tab"); // from the keyboard, as a user arrives
  const seen = new Map();
  for (let i = 0; i < 120; i++) {
    const focus = await page.evaluate(() => {
      const el = document.activeElement;
      if (el === document.body) return null; // past the last stop: the keyboard leaves the page
      const cs = getComputedStyle(el);
      const ring = (cs.outlineStyle === "solid" && cs.outlineColor === "rgb(232, 121, 249)" && cs.outlineWidth === "2px")
        || cs.boxShadow.includes("rgb(232, 121, 249) 0px 0px 0px 2px");
      const kind = el.closest(".browser") ? "menu entry" : el.closest(".pattern") ? "step" : el.className.split(" ")[0] || el.id;
      return { id: el.id + "|" + (el.getAttribute("aria-label") || el.textContent), kind, ring };
    });
    if (!focus || seen.has(focus.id)) break;
    seen.set(focus.id, focus);
    await page.keyboard.press("Tab");
  }
  // From outside the page the cycle starts again at the first stop seen: there is no stop before it either.
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.id), "guideBtn", "the first stop of the page");
  const kinds = new Set([...seen.values()].map((f) => f.kind));
  for (const kind of ["guide-btn", "step", "current", "toggle", "dial", "sub", "menu entry", "learn-guide"]) assert.ok(kinds.has(kind), `${kind} reached by Tab`);
  assert.deepEqual([...seen.values()].filter((f) => !f.ring).map((f) => f.id), [], "controls without the ring");

  await page.focus("#learnGuide");
  await page.keyboard.press("Enter");
  await page.keyboard.press("Shift+Tab");
  const guideButton = await page.evaluate(() => getComputedStyle(document.activeElement).outlineColor);
  assert.equal(guideButton, "rgb(232, 121, 249)", "the guide's buttons too");
  await page.keyboard.press("Escape");

  await page.focus("#pattern button:first-child");
  await page.keyboard.press("Tab");
  await page.keyboard.press("Shift+Tab");
  const running = await page.evaluate(() => {
    const cs = getComputedStyle(document.querySelector("#pattern button.now"));
    return { focused: document.activeElement.classList.contains("now"), outline: cs.outlineColor, mark: cs.boxShadow.includes("rgb(244, 240, 245)") };
  });
  assert.deepEqual(running, { focused: true, outline: "rgb(232, 121, 249)", mark: true });
});

test("a knob's arc glows: fuchsia beside the value arc, none beside the bare track", async () => {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { plugin: true, reducedMotion: true });
  await page.evaluate(() => document.fonts.ready);
  const dial = await page.locator("#knob-mix").boundingBox(); // mix at .6: the arc covers the left side only
  const png = await page.screenshot({ clip: { x: dial.x - 10, y: dial.y - 10, width: dial.width + 20, height: dial.height + 20 } });
  // How much redder and bluer than green the picture is around a point of the knob's 100-unit drawing,
  // two units outside the stroke at nine and at three o'clock.
  const [besideArc, besideTrack] = await page.evaluate(async ({ data, size }) => {
    const img = new Image();
    img.src = "data:image/png;base64," + data;
    await img.decode();
    const canvas = document.createElement("canvas");
    canvas.width = img.width;
    canvas.height = img.height;
    const g = canvas.getContext("2d");
    g.drawImage(img, 0, 0);
    const fuchsiaAt = (x, y) => {
      const d = g.getImageData(Math.round(10 + (x * size) / 100) - 1, Math.round(10 + (y * size) / 100) - 1, 3, 3).data;
      let sum = 0;
      for (let i = 0; i < d.length; i += 4) sum += (d[i] + d[i + 2]) / 2 - d[i + 1];
      return sum / 9;
    };
    return [fuchsiaAt(1, 50), fuchsiaAt(99, 50)];
  }, { data: png.toString("base64"), size: dial.width });
  assert.ok(besideArc - besideTrack > 12, `beside the arc ${besideArc}, beside the track ${besideTrack}`);
});

test("gate row at 421 to 600 px: the knobs together on one row, the switches one above the other at one width", async () => {
  for (const width of [421, 480, 540, 600]) {
    const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { width });
    await page.evaluate(() => document.fonts.ready);
    const got = await page.evaluate(() => {
      const rect = (el) => el.getBoundingClientRect();
      const box = rect(document.getElementById("gateBox"));
      const knobs = [...document.querySelectorAll("#gateKnobs .knob")].map(rect);
      const gate = rect(document.getElementById("gateToggle"));
      const triplet = rect(document.getElementById("tripletToggle"));
      const env = rect(document.querySelector("#gateBox .env-wrap"));
      const parts = [...knobs, gate, triplet, env];
      return {
        knobsOnOneRow: new Set(knobs.map((r) => Math.round(r.top))).size === 1,
        knobsTogether: knobs.every((r, i) => i === 0 || r.left - knobs[i - 1].right <= 4),
        knobsAboveSwitches: Math.max(...knobs.map((r) => r.bottom)) <= Math.min(gate.top, triplet.top),
        switchesStacked: triplet.top >= gate.bottom && Math.round(gate.left) === Math.round(triplet.left),
        switchesOneWidth: Math.round(gate.width) === Math.round(triplet.width),
        shapeBesideSwitches: env.left >= gate.right && env.top < triplet.bottom && env.bottom > gate.top,
        inside: parts.every((r) => r.left >= box.left && r.right <= box.right && r.bottom <= box.bottom),
      };
    });
    assert.deepEqual(got, {
      knobsOnOneRow: true, knobsTogether: true, knobsAboveSwitches: true, switchesStacked: true,
      switchesOneWidth: true, shapeBesideSwitches: true, inside: true,
    }, `${width} px`);
    if (width === 480) await shot(page, "gate-row-480.png");
    await closePages();
  }
});

test("meter at 420 px: a label for each of the six marks, none touching the next", async () => {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { width: 420 });
  await page.evaluate(() => document.fonts.ready);
  const labels = await page.$$eval("#meterBox .scale span", (spans) => spans.map((s) => {
    const r = s.getBoundingClientRect();
    return { text: s.textContent, top: r.top, bottom: r.bottom, shown: r.height > 0 && getComputedStyle(s).display !== "none" };
  }));
  assert.deepEqual(labels.map((l) => l.text), ["+6", "0", "-6", "-12", "-24", "-48"]);
  assert.ok(labels.every((l) => l.shown), "every label shown");
  for (let i = 1; i < labels.length; i++) {
    assert.ok(labels[i].top >= labels[i - 1].bottom, `${labels[i - 1].text} and ${labels[i].text} overlap: ${labels[i - 1].bottom} > ${labels[i].top}`);
  }
});

test("the guide's spotlight ring stays inside the window, also for parts that span it", async () => {
  for (const width of [980, 500]) {
    const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { width, plugin: true, prefs: { guideSeen: true, help: true } });
    await page.click("#learnGuide");
    for (let step = 0; step < 9; step++) {
      const outside = await page.evaluate(() => {
        const frame = document.getElementById("plugin").getBoundingClientRect();
        return [...document.querySelectorAll(".spot")].flatMap((el) => {
          const cs = getComputedStyle(el);
          const r = el.getBoundingClientRect();
          // How far the ring reaches beyond the box: an outline past its offset, or a spread shadow.
          const outlineReach = cs.outlineStyle === "none" ? 0 : parseFloat(cs.outlineOffset) + parseFloat(cs.outlineWidth);
          const spread = Math.max(0, ...[...cs.boxShadow.matchAll(/(-?[\d.]+)px (-?[\d.]+)px ([\d.]+)px (-?[\d.]+)px/g)].map((m) => Number(m[4])));
          const reach = Math.max(outlineReach, spread);
          const ring = { left: r.left - reach, right: r.right + reach, top: r.top - reach, bottom: r.bottom + reach };
          const inside = ring.left >= frame.left && ring.right <= frame.right && ring.top >= frame.top && ring.bottom <= frame.bottom;
          const drawn = cs.outlineStyle === "solid" && cs.outlineColor === "rgb(232, 121, 249)";
          return inside && drawn ? [] : [`${el.id}: ring ${JSON.stringify(ring)} in ${JSON.stringify(frame.toJSON())}, drawn ${drawn}`];
        });
      });
      assert.deepEqual(outside, [], `${width} px, step ${step + 1}`);
      if (width === 980 && step === 0) await shot(page, "guide-spotlight-scope.png", false);
      if (step < 8) await page.click("#guideNext");
    }
    await closePages();
  }
});
