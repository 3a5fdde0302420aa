// The page alone playing the plug-in's engine: the worklet's WebAssembly engine against the native render tool
// on the shipped voice, and the page live on it while it plays (controls in, readings out, back to the
// simulated voice when it stops), from a file as from a server, under a content security policy.

import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { useBrowser, openPage, launch, PAGE_DIR, RENDER_TOOL } from "./helpers.mjs";
import { readParameters } from "../../scripts/page-parameters.mjs";

const ctx = useBrowser();
const VOICE = join(PAGE_DIR, "..", "page-player", "voz.wav");
const PRESETS = JSON.parse(readFileSync(join(PAGE_DIR, "..", "..", "page", "presets.json"), "utf8"));
const { parameters: PARAMETERS, patternKey } = readParameters();
const pageErrors = (logs) => logs.filter((l) => l.type === "pageerror" || l.text.startsWith("YW Tindrel:"));

// ---- WAV files: the 16-bit voice in, the render tool's 32-bit float out ----
function readWav(file) {
  const bytes = readFileSync(file);
  let format = null;
  for (let at = 12; at + 8 <= bytes.length;) {
    const id = bytes.toString("latin1", at, at + 4);
    const size = bytes.readUInt32LE(at + 4);
    if (id === "fmt ") format = { channels: bytes.readUInt16LE(at + 10), rate: bytes.readUInt32LE(at + 12), bits: bytes.readUInt16LE(at + 22) };
    if (id === "data") {
      const data = bytes.subarray(at + 8, at + 8 + size);
      const frames = data.length / (format.bits / 8) / format.channels;
      const channels = Array.from({ length: format.channels }, () => new Float32Array(frames));
      for (let i = 0; i < frames; i++) {
        for (let c = 0; c < format.channels; c++) {
          const k = i * format.channels + c;
          channels[c][i] = format.bits === 16 ? data.readInt16LE(k * 2) / 32768 : data.readFloatLE(k * 4);
        }
      }
      return { ...format, channels };
    }
    at += 8 + size + (size & 1);
  }
  throw new Error(`${file}: no data chunk`);
}

function wav16(channels, rate) {
  const frames = channels[0].length;
  const data = Buffer.alloc(frames * channels.length * 2);
  for (let i = 0; i < frames; i++) {
    channels.forEach((samples, c) => data.writeInt16LE(Math.max(-32768, Math.min(32767, Math.round(samples[i] * 32768))), (i * channels.length + c) * 2));
  }
  const header = Buffer.alloc(44);
  header.write("RIFF", 0, "latin1");
  header.writeUInt32LE(36 + data.length, 4);
  header.write("WAVEfmt ", 8, "latin1");
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(channels.length, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * channels.length * 2, 28);
  header.writeUInt16LE(channels.length * 2, 32);
  header.writeUInt16LE(16, 34);
  header.write("data", 36, "latin1");
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

// The engine's parameters for a preset, or the defaults, in their own units: what the render tool sets.
function parametersFor(presetName) {
  const preset = presetName ? PRESETS.find((p) => p.name === presetName) : null;
  assert.ok(!presetName || preset, `preset ${presetName}`);
  return PARAMETERS.map((p) => {
    let value = p.default;
    if (preset && p.preset) value = preset[p.id];
    if (preset && p.step !== undefined) value = preset[patternKey][p.step] === "x";
    return [p.id, typeof value === "boolean" ? (value ? 1 : 0) : value];
  });
}

// The shipped voice through the page's worklet in an offline context, at its own rate: each channel's samples.
const HERE = dirname(fileURLToPath(import.meta.url));
const RENDER = readFileSync(join(HERE, "worklet-render.js"), "utf8");
const floats = (base64) => new Float32Array(new Uint8Array(Buffer.from(base64, "base64")).buffer);

async function renderInWorklet(page, options) {
  const { channels } = await page.evaluate(`(${RENDER})(${JSON.stringify(options)})`);
  return channels.map(floats);
}

// The largest difference between two renders of both channels, which must have the same length.
function largestDifference(web, native) {
  let largest = 0;
  for (let ch = 0; ch < 2; ch++) {
    assert.equal(web[ch].length, native[ch].length, `channel ${ch}: the same length`);
    for (let i = 0; i < web[ch].length; i++) largest = Math.max(largest, Math.abs(web[ch][i] - native[ch][i]));
  }
  return largest;
}

// The voice as the page plays it, on both channels, for the render tool: a temporary file.
function stereoVoice(t) {
  const voice = readWav(VOICE);
  assert.equal(voice.channels.length, 1);
  const work = mkdtempSync(join(tmpdir(), "page-player-"));
  t.after(() => rmSync(work, { recursive: true, force: true }));
  const file = join(work, "voz-stereo.wav");
  writeFileSync(file, wav16([voice.channels[0], voice.channels[0]], voice.rate));
  return { file, work, frames: voice.channels[0].length };
}

function renderNatively(input, preset) {
  assert.ok(existsSync(RENDER_TOOL), `${RENDER_TOOL} is missing: build it first (ninja -C build tindrel-render)`);
  const out = join(dirname(input), "native.wav");
  // Blocks of one render quantum, as the worklet runs.
  execFileSync(RENDER_TOOL, [input, out, "--bpm", "124", "--block", "128", ...(preset ? ["--preset", preset] : [])]);
  return readWav(out).channels;
}

test("the worklet's engine renders the shipped voice as the native render tool does", async (t) => {
  const voice = stereoVoice(t);
  const cases = [
    { name: "defaults" },
    { name: "Radio Rota", preset: "Radio Rota" },
    { name: "a low-pass preset", preset: "Pasillo Dub" },
  ];
  assert.ok(PRESETS.find((p) => p.name === "Pasillo Dub").filter < 0, "Pasillo Dub has its filter below centre");

  for (const c of cases) {
    await t.test(c.name, async () => {
      // Each case in a page of its own (the shared fixture closes pages after every test).
      const { page, logs } = await openPage(ctx.chrome.browser, ctx.server.url);
      const native = renderNatively(voice.file, c.preset);
      const web = await renderInWorklet(page, { parameters: parametersFor(c.preset), bpm: 124 });
      assert.equal(web[0].length, voice.frames);
      const largest = largestDifference(web, native);
      const loudest = Math.max(...native.map((ch) => ch.reduce((m, v) => Math.max(m, Math.abs(v)), 0)));
      t.diagnostic(`${c.name}: largest difference ${largest.toExponential(2)} (peak ${loudest.toFixed(3)})`);
      assert.ok(loudest > 0.05, "the render is not silent");
      assert.ok(largest <= 1e-4, `largest difference ${largest}`);
      assert.deepEqual(pageErrors(logs), []);
    });
  }
});

test("in WebKitGTK, from its file: the same render, and the player plays and stops", (t) => {
  const voice = stereoVoice(t);
  const options = join(voice.work, "options.json");
  writeFileSync(options, JSON.stringify({ parameters: parametersFor(null), bpm: 124 }));
  const raw = join(voice.work, "webkit.raw");
  const printed = execFileSync("xvfb-run", ["-a", "/usr/bin/python3", join(HERE, "webkit-player.py"),
    PAGE_DIR, options, raw], { encoding: "utf8" });
  const result = JSON.parse(printed.trim().split("\n").pop());
  assert.equal(result.error, undefined);

  const samples = new Float32Array(new Uint8Array(readFileSync(raw)).buffer);
  const web = [samples.subarray(0, samples.length / 2), samples.subarray(samples.length / 2)];
  assert.equal(web[0].length, voice.frames);
  const largest = largestDifference(web, renderNatively(voice.file));
  t.diagnostic(`WebKitGTK, defaults: largest difference ${largest.toExponential(2)}`);
  assert.ok(largest <= 1e-4, `largest difference ${largest}`);

  const [tag, read, button] = result.playing;
  assert.deepEqual([tag, button], ["Sonando · voz de ejemplo", "Detener"]);
  assert.notEqual(read, "-∞");
  assert.deepEqual(result.stopped, ["Señal simulada", "Escuchar"]);
});

// ---- The page live on the engine ----
const readout = (page) => page.textContent("#peakRead");
const dB = (text) => (text === "-∞" ? -Infinity : Number(text));

// The held peak readout over a while, to let a change settle: its highest value in the last part.
async function settledPeak(page, ms = 1500) {
  await page.waitForTimeout(ms);
  let highest = -Infinity;
  for (let i = 0; i < 8; i++) {
    highest = Math.max(highest, dB(await readout(page)));
    await page.waitForTimeout(60);
  }
  return highest;
}

// A steady tone, so that the levels the engine reports depend on the settings alone.
function tone(seconds, amplitude) {
  const rate = 48000;
  const samples = Float32Array.from({ length: seconds * rate }, (_, i) => amplitude * Math.sin(2 * Math.PI * 440 * i / rate));
  return wav16([samples], rate);
}

// How far the scope's lines swing at its right, where the newest levels are drawn: the rows between the
// highest and the lowest pixel of the lines' colours (the step shading is dark, the running step's tint faint).
const lineSwing = (page) => page.evaluate(() => {
  const canvas = document.getElementById("scope");
  const from = Math.round(canvas.width * 0.75);
  const width = Math.round(canvas.width * 0.15);
  const data = canvas.getContext("2d").getImageData(from, 0, width, canvas.height).data;
  let top = Infinity;
  let bottom = -Infinity;
  for (let y = 0; y < canvas.height; y++) {
    for (let x = 0; x < width; x++) {
      const at = (y * width + x) * 4;
      if (data[at] > 150 && data[at + 3] > 120) {
        top = Math.min(top, y);
        bottom = Math.max(bottom, y);
      }
    }
  }
  return bottom - top;
});

async function dropFile(page, name, bytes) {
  await page.evaluate(({ name, base64 }) => {
    const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([data], name, { type: "audio/wav" }));
    document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, { name, base64: bytes.toString("base64") });
}

function playerRequests(page) {
  const requested = [];
  page.on("request", (r) => {
    if (r.url().includes("/player/")) requested.push(r.url().replace(/.*\/player\//, ""));
  });
  return requested;
}

for (const where of ["server", "file"]) {
  test(`from a ${where}: play, live controls and readings, stop, a dropped WAV`, async () => {
    const href = where === "file" ? pathToFileURL(join(PAGE_DIR, "index.html")).href : undefined;
    const { page, logs } = await openPage(ctx.chrome.browser, ctx.server.url, { href });
    const requested = playerRequests(page);
    await page.waitForTimeout(300);
    assert.deepEqual(requested, [], "nothing of the engine loads before play is pressed");
    assert.equal(await page.textContent("#listenBtn"), "Escuchar");

    await page.click("#listenBtn");
    await page.waitForFunction(() => document.getElementById("srcTag").textContent === "Sonando · voz de ejemplo");
    assert.deepEqual(requested.sort(), ["engine.js", "voice.js"]);
    assert.equal(await page.textContent("#listenBtn"), "Detener");
    assert.equal(await page.getAttribute("#listenBtn", "aria-pressed"), "true");

    // A silent file: the engine's readings, not the simulated voice's, drive the meter and the scope.
    await dropFile(page, "silencio.wav", tone(1, 0));
    await page.waitForFunction(() => document.getElementById("srcTag").textContent === "Sonando · silencio.wav");
    await page.waitForFunction(() => document.getElementById("peakRead").textContent === "-∞", null, { timeout: 8000 });
    const fill = await page.evaluate(() => document.getElementById("rmsL").style.clipPath);
    assert.match(fill, /inset\(100%/, "an empty bar");
    await page.waitForTimeout(1000);
    const silentSwing = await lineSwing(page);

    // A tone with the gate off: the level follows the Out knob, moved on the page, by its 18 dB.
    await dropFile(page, "tono.wav", tone(2, 0.25));
    await page.waitForFunction(() => document.getElementById("srcTag").textContent === "Sonando · tono.wav");
    await page.waitForTimeout(1000);
    const toneSwing = await lineSwing(page);
    assert.ok(silentSwing > 0 && toneSwing > silentSwing * 1.5, `the lines swing ${silentSwing} px on silence, ${toneSwing} px on the tone`);
    await page.click("#gateToggle");
    await page.focus("#knob-out");
    await page.keyboard.press("End");
    const loud = await settledPeak(page);
    await page.keyboard.press("Home");
    const quiet = await settledPeak(page);
    assert.ok(loud > -20 && loud - quiet > 14, `Out at +6 dB: ${loud} dB, at -12 dB: ${quiet} dB`);

    // The running step follows the engine's clock, at the tempo set on the chip: a step a beat at "1/4".
    await page.focus("#knob-chop");
    await page.keyboard.press("Home");
    await page.keyboard.press("ArrowUp");
    const stepsMoved = async () => {
      let moves = 0;
      let last = null;
      for (const end = Date.now() + 3000; Date.now() < end; await page.waitForTimeout(50)) {
        const now = await page.getAttribute("#pattern button.now", "aria-label");
        if (last !== null && now !== last) moves++;
        last = now;
      }
      return moves;
    };
    await page.focus("#bpmVal >> xpath=..");
    for (let i = 0; i < 8; i++) await page.keyboard.press("PageDown");
    assert.equal(await page.textContent("#bpmVal"), "60");
    const slow = await stepsMoved();
    for (let i = 0; i < 14; i++) await page.keyboard.press("PageUp");
    assert.equal(await page.textContent("#bpmVal"), "200");
    const fast = await stepsMoved();
    assert.ok(slow >= 1 && fast > 2 * slow, `steps in 3 s: ${slow} at 60 bpm, ${fast} at 200 bpm`);
    assert.equal(await page.getAttribute("#bpmVal >> xpath=..", "aria-valuenow"), "200");

    await page.click("#listenBtn");
    assert.equal(await page.textContent("#srcTag"), "Señal simulada");
    assert.equal(await page.textContent("#listenBtn"), "Escuchar");
    // The simulated voice is back, shaped by the same settings (its level at Out -12 dB shows).
    await page.waitForFunction(() => document.getElementById("peakRead").textContent !== "-∞", null, { timeout: 8000 });
    assert.deepEqual(pageErrors(logs), []);
  });
}

test("a picked file plays, and a file that is no audio says so and leaves the page on its simulated voice", async () => {
  const { page, logs } = await openPage(ctx.chrome.browser, ctx.server.url);
  const work = mkdtempSync(join(tmpdir(), "page-player-"));
  try {
    writeFileSync(join(work, "mi voz.wav"), tone(1, 0.3));
    writeFileSync(join(work, "notas.wav"), "no es audio");
    await page.setInputFiles("#voiceFile", join(work, "mi voz.wav"));
    await page.waitForFunction(() => document.getElementById("srcTag").textContent === "Sonando · mi voz.wav");
    await page.setInputFiles("#voiceFile", join(work, "notas.wav"));
    await page.waitForFunction(() => document.getElementById("srcTag").textContent === "No se pudo leer el archivo");
    assert.equal(await page.textContent("#listenBtn"), "Escuchar");
    assert.deepEqual(pageErrors(logs).map((l) => l.text.split(" ").slice(0, 8).join(" ")), ["YW Tindrel: no se pudo leer el archivo"]);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
});

test("a file dropped before any click waits for the first click on the page to sound", async (t) => {
  // Headless Chromium lets any page start sound, and every call of the test into the page counts as a user's
  // gesture: this browser keeps a user's policy, and the page itself drops the file and notes each source tag
  // (with whether the user had acted yet) before the test's first call, a few seconds later.
  const strict = await launch(["--autoplay-policy=document-user-activation-required"]);
  t.after(() => strict.close());
  const { page, logs } = await openPage(strict.browser, ctx.server.url, {
    init: {
      fn: (base64) => window.addEventListener("load", () => {
        const tag = document.getElementById("srcTag");
        window.tagsSeen = [];
        new MutationObserver(() => window.tagsSeen.push([tag.textContent, navigator.userActivation.hasBeenActive]))
          .observe(tag, { childList: true, characterData: true, subtree: true });
        const transfer = new DataTransfer();
        transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], "tono.wav", { type: "audio/wav" }));
        document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
      }),
      arg: tone(1, 0.3).toString("base64"),
    },
  });
  await page.waitForTimeout(5000);
  assert.deepEqual(await page.evaluate(() => window.tagsSeen), [["Haz clic en la página para oír el audio", false]]);
  assert.equal(await page.textContent("#listenBtn"), "Detener");
  await page.click(".brief h1");
  await page.waitForFunction(() => document.getElementById("srcTag").textContent === "Sonando · tono.wav");
  await page.waitForFunction(() => document.getElementById("peakRead").textContent !== "-∞");
  assert.deepEqual(pageErrors(logs), []);
});

test("under a content security policy of the page's own scripts, a data: worklet and WebAssembly, it plays", async () => {
  const csp = "default-src 'none'; script-src 'self' 'unsafe-inline' data: 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; " +
    "font-src 'self'; img-src 'self' data:";
  const { page, logs } = await openPage(ctx.chrome.browser, ctx.server.url, {
    beforeGoto: (p) => p.route(ctx.server.url, async (route) => {
      const response = await route.fetch();
      await route.fulfill({ response, headers: { ...response.headers(), "content-security-policy": csp } });
    }),
  });
  await page.click("#listenBtn");
  await page.waitForFunction(() => document.getElementById("srcTag").textContent === "Sonando · voz de ejemplo");
  await page.waitForFunction(() => document.getElementById("peakRead").textContent !== "-∞");
  assert.deepEqual(pageErrors(logs).filter((l) => !/fonts\.googleapis/.test(l.text)), []);
});

test("inside the plug-in the page has no player, and the plug-in serves none of it", async () => {
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { plugin: true });
  const requested = playerRequests(page);
  assert.equal(await page.isVisible("#listenBtn"), false);
  await dropFile(page, "tono.wav", tone(1, 0.3));
  await page.waitForTimeout(300);
  assert.deepEqual(requested, []);
  assert.equal(await page.textContent("#srcTag"), "En vivo");
  const served = readFileSync(join(PAGE_DIR, "served-files.txt"), "utf8").trim().split("\n");
  assert.deepEqual(served.filter((f) => f.startsWith("player/") || f.endsWith(".wasm")), []);
  const embedded = readFileSync(join(PAGE_DIR, "plugin", "index.html"), "utf8");
  assert.doesNotMatch(embedded, /registerProcessor|AGFzbQ/);
  // Nor does its policy let a data: script or WebAssembly run, as the page alone's must for the player.
  const policy = embedded.match(/http-equiv="Content-Security-Policy" content="([^"]*)"/)[1];
  assert.match(policy, /(^|; )script-src 'self' 'sha256-[^' ]+'(;|$)/);
});
