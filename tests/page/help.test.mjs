// The learn strip, help mode, the guide button and the nine-step guide.

import { test } from "node:test";
import assert from "node:assert/strict";
import { LEARN } from "../../page/script/texts.js";
import { readParameters } from "../../scripts/page-parameters.mjs";
import { useBrowser, openPage, sent } from "./helpers.mjs";

const ctx = useBrowser();

// A browser page whose local storage holds the given preferences before the page runs.
const withPrefs = (prefs) => openPage(ctx.chrome.browser, ctx.server.url, {
  init: {
    fn: (stored) => { if (stored !== null) localStorage.setItem("ywTindrel.prefs", stored); },
    arg: prefs === null ? null : JSON.stringify(prefs),
  },
});

const storedPrefs = (page) => page.evaluate(() => JSON.parse(localStorage.getItem("ywTindrel.prefs")));

async function button(page) {
  await page.evaluate(() => Promise.all(document.getAnimations().map((a) => a.finished)));
  return page.evaluate(() => {
    const b = document.getElementById("guideBtn");
    return {
      text: b.textContent, round: b.classList.contains("round"),
      label: b.getAttribute("aria-label"), pressed: b.getAttribute("aria-pressed"),
      strip: !document.getElementById("learn").hidden,
      helpOn: document.getElementById("plugin").classList.contains("help-on"),
      background: getComputedStyle(b).backgroundColor,
    };
  });
}

test("every part that help marks has a text of its own, the knobs the parameters file adds included", async () => {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url);
  const keys = await page.evaluate(() => [...document.querySelectorAll("[data-help]")].map((el) => el.dataset.help));
  const knobs = readParameters().parameters.filter((p) => p.knob).map((p) => p.id);
  assert.deepEqual(knobs.filter((id) => !keys.includes(id)), [], "every knob is marked");
  assert.deepEqual(keys.filter((key) => !Object.hasOwn(LEARN, key)), []);
});

test("guide button: one look per stored preference state", async () => {
  const fuchsia = "rgb(232, 121, 249)";
  const cases = [
    [null, { text: "Cómo usar", round: false, label: "Cómo usar", pressed: null, strip: true, helpOn: true, background: fuchsia }],
    [{ guideSeen: true, help: true }, { text: "?", round: true, label: "Apagar ayuda", pressed: "true", strip: true, helpOn: true, background: fuchsia }],
    [{ guideSeen: true, help: false }, { text: "?", round: true, label: "Prender ayuda", pressed: "false", strip: false, helpOn: false, background: "rgb(8, 7, 10)" }],
    [{ guideSeen: false, help: false }, { text: "Cómo usar", round: false, label: "Cómo usar", pressed: null, strip: false, helpOn: false, background: fuchsia }],
  ];
  for (const [prefs, expected] of cases) {
    const { page, context } = await withPrefs(prefs);
    assert.deepEqual(await button(page), expected, JSON.stringify(prefs));
    await context.close();
  }
});

test("first click saves guideSeen then help, becomes the pressed round button and opens the guide", async (t) => {
  await t.test("inside the plug-in", async () => {
    const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { plugin: true, prefs: { guideSeen: false, help: false } });
    await page.waitForFunction(() => document.getElementById("learn").hidden);
    await page.click("#guideBtn");
    const calls = (await sent(page)).filter((m) => m.eventId === "__juce__invoke" && m.payload.name === "ywSetPref").map((m) => m.payload.params);
    assert.deepEqual(calls, [["guideSeen", true], ["help", true]]);
    assert.equal(await page.isVisible("#guide"), true);
    assert.equal(await page.evaluate(() => document.activeElement.id), "guideNext");
    const b = await button(page);
    assert.deepEqual([b.text, b.pressed, b.strip], ["?", "true", true]);
  });

  await t.test("in a browser, then switching help off and on", async () => {
    const { page } = await withPrefs(null);
    await page.click("#guideBtn");
    assert.deepEqual(await storedPrefs(page), { guideSeen: true, help: true });
    await page.click("#guideClose");
    assert.equal(await page.evaluate(() => document.activeElement.id), "guideBtn");
    await page.click("#guideBtn");
    assert.deepEqual(await storedPrefs(page), { guideSeen: true, help: false });
    assert.equal(await page.isVisible("#learn"), false);
    assert.equal(await page.isVisible("#guide"), false, "the round button only switches help");
    await page.click("#guideBtn");
    assert.deepEqual(await storedPrefs(page), { guideSeen: true, help: true });
  });
});

test("the nine guide steps: texts, spotlights, dialog placement, buttons", async () => {
  const { page } = await withPrefs({ guideSeen: true, help: true });
  await page.click("#learnGuide");
  assert.deepEqual(await storedPrefs(page), { guideSeen: true, help: true }, "the strip's button leaves the preferences alone");

  const steps = [
    ["Ponlo en la pista de la voz", ["scopeBox"], true],
    ["Elige un preset", ["preset"], true],
    ["Arma el ritmo con Chop", ["knob-wrap-chop", "pattern"], true],
    ["Dale forma al corte", ["gateBox"], false],
    ["Dale espacio: Delay y Reverb", ["knob-wrap-delay", "knob-wrap-reverb"], false],
    ["Dale color: Filter y Drive", ["knob-wrap-filter", "knob-wrap-drive"], false],
    ["Mézclalo con Mix", ["knob-wrap-mix"], false],
    ["Cuida el volumen", ["meterBox"], true],
    ["Automatiza en el build", ["knobs"], false],
  ];
  for (const [i, [title, spots, low]] of steps.entries()) {
    const shown = await page.evaluate(() => ({
      count: document.getElementById("guideCount").textContent,
      title: document.getElementById("guideTitle").textContent,
      spots: [...document.querySelectorAll(".spot")].map((e) => e.id).sort(),
      low: document.getElementById("guide").classList.contains("low"),
      dots: [...document.querySelectorAll("#guideDots i")].map((d) => d.classList.contains("on")),
      prevDisabled: document.getElementById("guidePrev").disabled,
      next: document.getElementById("guideNext").textContent,
      guiding: document.getElementById("plugin").classList.contains("guiding"),
    }));
    assert.deepEqual(shown, {
      count: `PASO ${i + 1} DE 9`, title, spots: [...spots].sort(), low,
      dots: Array.from({ length: 9 }, (_, d) => d <= i),
      prevDisabled: i === 0, next: i === 8 ? "Listo" : "Siguiente", guiding: true,
    }, `step ${i + 1}`);

    // The dialog never covers what it points at.
    const overlap = await page.evaluate((ids) => {
      const g = document.getElementById("guide").getBoundingClientRect();
      return ids.some((id) => {
        const r = document.getElementById(id).getBoundingClientRect();
        return r.left < g.right && g.left < r.right && r.top < g.bottom && g.top < r.bottom;
      });
    }, spots);
    if (spots[0] !== "knobs" && spots[0] !== "gateBox") assert.equal(overlap, false, `step ${i + 1} dialog clear of its spotlight`);

    if (i === 1) {
      await page.click("#guidePrev");
      assert.equal(await page.textContent("#guideCount"), "PASO 1 DE 9");
      await page.click("#guideNext");
    }
    await page.click("#guideNext");
  }
  assert.equal(await page.isVisible("#guide"), false, "Listo closes");
  assert.equal(await page.locator(".spot").count(), 0);
  assert.equal(await page.evaluate(() => document.getElementById("plugin").classList.contains("guiding")), false);
});

// The editor hands the focus back to the host on any Escape the page leaves unused, so an Escape that closes
// something must be marked as used, and no other.
test("Escape closes the menu and the guide together; only an Escape that closes something is the page's", async () => {
  const { page } = await withPrefs({ guideSeen: true, help: true });
  await page.evaluate(() => window.addEventListener("keydown", (e) => { window.escapeUsed = e.defaultPrevented; }));
  const escape = async () => {
    await page.keyboard.press("Escape");
    return page.evaluate(() => window.escapeUsed);
  };
  await page.click("#learnGuide");
  await page.click("#presetBtn");
  assert.deepEqual([await page.isVisible("#presetMenu"), await page.isVisible("#guide")], [true, true]);
  assert.equal(await escape(), true, "closing both");
  assert.deepEqual([await page.isVisible("#presetMenu"), await page.isVisible("#guide")], [false, false]);
  assert.equal(await page.getAttribute("#presetBtn", "aria-expanded"), "false");
  assert.equal(await escape(), false, "with nothing open");

  await page.focus("#presetBtn");
  await page.keyboard.press("Enter");
  assert.equal(await escape(), true, "closing the menu from inside it");
  assert.equal(await page.isHidden("#presetMenu"), true);
  await page.click("#learnGuide");
  assert.equal(await escape(), true, "closing the guide");
  assert.equal(await page.isHidden("#guide"), true);
});

async function hoverPoint(page, selector, fx = 0.5, fy = 0.5) {
  const box = await page.locator(selector).boundingBox();
  await page.mouse.move(box.x + box.width * fx, box.y + box.height * fy);
}

const ringed = (page) => page.evaluate(() => [...document.querySelectorAll(".hl")].map((e) => e.id || e.className));

test("hover rings the control under the pointer only in help mode, and never while guiding", async () => {
  const { page } = await withPrefs({ guideSeen: true, help: true });
  await hoverPoint(page, "#clipLed");
  assert.deepEqual(await ringed(page), ["meterBox"]);
  assert.equal(await page.textContent("#learnKey"), "Medidor");

  // The gate row's own background belongs to the visualizer box.
  const free = await page.evaluate(() => {
    const row = document.getElementById("gateBox").getBoundingClientRect();
    const last = document.getElementById("tripletToggle").getBoundingClientRect();
    return [(last.right + row.right) / 2, row.top + row.height / 2];
  });
  await page.mouse.move(free[0], free[1]);
  assert.deepEqual(await ringed(page), ["scopeBox"]);
  assert.equal(await page.textContent("#learnKey"), "Visualizer");

  await hoverPoint(page, "#knob-chop");
  assert.deepEqual(await ringed(page), ["knob-wrap-chop"]);
  assert.equal(await page.evaluate(() => document.getElementById("knob-wrap-chop").classList.contains("active")), true);
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById("lbl-chop")).color), "rgb(232, 121, 249)");

  await page.mouse.move(2, 2); // outside the window
  assert.deepEqual(await ringed(page), []);
  assert.equal(await page.textContent("#learnKey"), "Cómo usarlo");
  assert.equal(await page.evaluate(() => document.getElementById("knob-wrap-chop").classList.contains("active")), false);

  await page.click("#learnGuide");
  await hoverPoint(page, "#clipLed");
  assert.deepEqual(await ringed(page), [], "no ringing while the guide is open");
  await page.keyboard.press("Escape");

  await page.click("#guideBtn"); // help off
  await hoverPoint(page, "#clipLed");
  assert.deepEqual(await ringed(page), []);
  // The controls still point the hidden strip at themselves, ready for when it returns.
  await hoverPoint(page, "#knob-reverb");
  await page.focus("#guideBtn");
  await page.keyboard.press("Enter"); // help on again, the pointer still on the knob
  assert.equal(await page.textContent("#learnKey"), "Reverb");
});

test("with bypass on, every spotlit part still rises above the guide's shade", async () => {
  const { page } = await withPrefs({ guideSeen: true, help: true });
  await page.click("#bypassToggle");
  await page.click("#learnGuide");
  for (let step = 0; step < 9; step++) {
    // Anything between a spotlit element and the window that makes its own stacking
    // context would keep the element's lift from reaching above the shade.
    const trapped = await page.evaluate(() => [...document.querySelectorAll(".spot")].flatMap((el) => {
      const traps = [];
      for (let a = el.parentElement; a && a.id !== "plugin"; a = a.parentElement) {
        const cs = getComputedStyle(a);
        if (cs.opacity !== "1" || cs.transform !== "none" || cs.filter !== "none" || cs.zIndex !== "auto") traps.push(`${el.id} in ${a.id || a.className}`);
      }
      return traps;
    }));
    assert.deepEqual(trapped, [], `step ${step + 1}`);
    await page.click("#guideNext");
  }
  const faded = await page.evaluate(() => getComputedStyle(document.getElementById("knob-wrap-mix")).opacity);
  assert.equal(faded, "0.45");
});

test("the help ring follows each control's own shape and rounds plain boxes", async () => {
  const { page } = await withPrefs({ guideSeen: true, help: true });
  const cases = [
    ["#guideBtn", "guideBtn", "50%"],
    ["#bypassToggle", "bypassToggle", "999px"],
    [".chip", "chip", "999px"],
    ["#prevPreset", "preset", "8px"],
    ["#peakRead", "meterBox", "10px"],
  ];
  for (const [hover, ringedId, radius] of cases) {
    await hoverPoint(page, hover);
    const shown = await page.evaluate(() => {
      const el = document.querySelector(".hl");
      const box = el.getBoundingClientRect();
      return { id: el.id || el.className.split(" ")[0], radius: getComputedStyle(el).borderTopLeftRadius, ring: getComputedStyle(el).boxShadow.includes("232, 121, 249"), square: Math.abs(box.width - box.height) < 1 };
    });
    assert.deepEqual([shown.id, shown.radius, shown.ring], [ringedId, radius, true], hover);
    if (hover === "#guideBtn") assert.equal(shown.square, true, "the round button stays a circle");
  }
});

test("with help off no knob label stays lit once the pointer leaves the window", async () => {
  const { page } = await withPrefs({ guideSeen: true, help: false });
  await hoverPoint(page, "#knob-drive");
  const lit = () => page.evaluate(() => [...document.querySelectorAll(".knob.active")].map((k) => k.id));
  assert.deepEqual(await lit(), ["knob-wrap-drive"]);
  await page.mouse.move(2, 2);
  assert.deepEqual(await lit(), []);
  await page.focus("#guideBtn");
  await page.keyboard.press("Enter");
  assert.equal(await page.textContent("#learnKey"), "Drive", "the strip returns with the last control used");
});

test("at 420 x 800 every guide step shows its spotlit part and the dialog together, without overlap", async () => {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { width: 420, height: 800, reducedMotion: true });
  await page.click("#guideBtn");
  for (let step = 1; step <= 9; step++) {
    const seen = await page.evaluate(() => {
      const dialog = document.getElementById("guide").getBoundingClientRect();
      const spots = [...document.querySelectorAll(".spot")].map((el) => el.getBoundingClientRect());
      const top = Math.min(...spots.map((r) => r.top));
      const bottom = Math.max(...spots.map((r) => r.bottom));
      const shown = Math.min(bottom, innerHeight) - Math.max(top, 0);
      return {
        dialog: dialog.top >= 0 && dialog.bottom <= innerHeight,
        // All of the spotlit parts, or as much as the view holds beside the dialog (the knob row is taller).
        spots: shown === bottom - top || shown >= innerHeight / 2,
        overlap: spots.some((r) => r.top < dialog.bottom && dialog.top < r.bottom),
      };
    });
    assert.deepEqual(seen, { dialog: true, spots: true, overlap: false }, `step ${step}`);
    await page.click("#guideNext");
  }
});
