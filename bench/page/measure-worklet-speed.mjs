// Measures how fast the page's audio worklet runs the engine's WebAssembly build in Debian's Chromium, next to
// the native render tool on the same input, each as a multiple of real time. The input is the voice the page
// ships (build/page-player/voz.wav) on both channels, looped to half a minute; both run it in blocks of 128
// samples, at 124 bpm, with the default settings. Each figure is the best of five runs.
//
//   ninja -C build tindrel-render tindrel-page-player && node scripts/build-page.mjs
//   taskset -c 0 node bench/page/measure-worklet-speed.mjs
//
// The worklet's figure is the offline context's whole render (the voice's source node, the worklet, the
// destination) timed in the page, as tests/page/worklet-render.js runs it; the native one is the tool's own
// processing time, which it prints.

import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { chromium } from "playwright-core";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const PAGE = join(root, "build", "page", "index.html");
const VOICE = join(root, "build", "page-player", "voz.wav");
const RENDER_TOOL = join(root, "build", "tools", "tindrel-render");
const LOOPS = 4;
const RUNS = 5;

// The voice's 16-bit mono samples, looped, as a 16-bit stereo WAV with the same two channels.
function loopedStereo(file, loops) {
  const bytes = readFileSync(file);
  const dataAt = bytes.indexOf("data", 12, "latin1");
  const rate = bytes.readUInt32LE(24);
  const mono = bytes.subarray(dataAt + 8, dataAt + 8 + bytes.readUInt32LE(dataAt + 4));
  const frames = mono.length / 2;
  const data = Buffer.alloc(frames * loops * 4);
  for (let i = 0; i < frames * loops; i++) {
    const sample = mono.readInt16LE((i % frames) * 2);
    data.writeInt16LE(sample, i * 4);
    data.writeInt16LE(sample, i * 4 + 2);
  }
  const header = Buffer.alloc(44);
  header.write("RIFFxxxxWAVEfmt ", 0, "latin1");
  header.writeUInt32LE(36 + data.length, 4);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(2, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 4, 28);
  header.writeUInt16LE(4, 32);
  header.writeUInt16LE(16, 34);
  header.write("data", 36, "latin1");
  header.writeUInt32LE(data.length, 40);
  return { wav: Buffer.concat([header, data]), seconds: (frames * loops) / rate };
}

// The offline render the page's tests also run, once per run, in one page opened from its file.
const RENDER = readFileSync(join(root, "tests", "page", "worklet-render.js"), "utf8");

async function workletTimes(wav) {
  const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--headless", "--no-sandbox", "--disable-gpu"] });
  try {
    const page = await browser.newPage();
    await page.goto(pathToFileURL(PAGE).href);
    const options = JSON.stringify({ wav: wav.toString("base64"), parameters: [], bpm: 124 });
    const seconds = [];
    for (let run = 0; run < RUNS; run++) seconds.push((await page.evaluate(`(${RENDER})(${options})`)).seconds);
    return seconds;
  } finally {
    await browser.close();
  }
}

function nativeSpeeds(file) {
  const out = join(dirname(file), "out.wav");
  return Array.from({ length: RUNS }, () => {
    const printed = execFileSync(RENDER_TOOL, [file, out, "--bpm", "124", "--block", "128"], { encoding: "utf8" });
    return Number(/([\d.]+)x realtime/.exec(printed)[1]);
  });
}

const work = mkdtempSync(join(tmpdir(), "worklet-speed-"));
try {
  const { wav, seconds } = loopedStereo(VOICE, LOOPS);
  const input = join(work, "voz-looped.wav");
  writeFileSync(input, wav);
  const worklet = Math.max(...(await workletTimes(wav)).map((s) => seconds / s));
  const native = Math.max(...nativeSpeeds(input));
  console.log(`input: ${seconds.toFixed(1)} s of the page's voice, stereo, 48 kHz, blocks of 128, 124 bpm, defaults`);
  console.log(`worklet (WebAssembly, Chromium): ${worklet.toFixed(0)}x real time`);
  console.log(`native render tool:              ${native.toFixed(0)}x real time`);
  console.log(`the worklet runs at ${(100 * worklet / native).toFixed(0)} % of the native speed`);
} finally {
  rmSync(work, { recursive: true, force: true });
}
