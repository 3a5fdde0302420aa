// The data font is the one served with the page, whatever the system has: numbers, "-∞" and the
// preset arrows are drawn from the bundled JetBrains Mono in both of its weights.

import { test } from "node:test";
import assert from "node:assert/strict";
import { useBrowser, openPage } from "./helpers.mjs";

const ctx = useBrowser();

// The faces the browser really drew a node's text with (not what the style asks for).
async function facesOf(page, selector) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("DOM.enable");
  await cdp.send("CSS.enable");
  const { root } = await cdp.send("DOM.getDocument");
  const { nodeId } = await cdp.send("DOM.querySelector", { nodeId: root.nodeId, selector });
  const { fonts } = await cdp.send("CSS.getPlatformFontsForNode", { nodeId });
  await cdp.detach();
  return fonts.map((f) => ({ face: f.postScriptName, custom: f.isCustomFont }));
}

test("numbers, the silent readout and the preset arrows use the bundled data font", async () => {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { plugin: true });
  await page.evaluate(() => document.fonts.ready);
  // Until the bridge is up the simulated voice fills the readout; the next frame after it clears it.
  await page.waitForFunction(() => document.getElementById("peakRead").textContent === "-∞", null, { timeout: 5000 });

  const cases = [
    ["#peakRead", "JetBrainsMono-SemiBold"],
    ["#bpmVal", "JetBrainsMono-SemiBold"],
    ["#meterBox .scale span", "JetBrainsMono-Regular"],
    ["#prevPreset", "JetBrainsMono-Regular"],
    ["#nextPreset", "JetBrainsMono-Regular"],
  ];
  for (const [selector, face] of cases) {
    assert.deepEqual(await facesOf(page, selector), [{ face, custom: true }], selector);
  }
});
