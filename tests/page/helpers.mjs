// Shared fixtures of the browser tests: a static server over build/page, Chromium from
// Debian driven by playwright-core, and a fake plug-in bridge injected before the page loads.

import { createServer } from "node:http";
import { readFile, mkdir } from "node:fs/promises";
import { dirname, extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { before, after, afterEach } from "node:test";
import { chromium } from "playwright-core";
import { readParameters } from "../../scripts/page-parameters.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
export const PAGE_DIR = join(root, "build", "page");
export const SCRIPT_DIR = join(root, "page", "script");
// The native render tool, from the CMake build that scripts/test.sh runs before these tests.
export const RENDER_TOOL = join(root, "build", "tools", "tindrel-render");
export const OUT_DIR = join(root, "test-output", "page");

const MIME = { ".html": "text/html", ".js": "text/javascript", ".ttf": "font/ttf" };

export async function startServer() {
  const server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname));
    const file = join(PAGE_DIR, path === "/" ? "index.html" : path);
    if (!file.startsWith(PAGE_DIR)) {
      res.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, { "content-type": MIME[extname(file)] || "application/octet-stream" });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((r) => server.close(r)) };
}

// `extraArgs` are further Chromium switches for a test that needs the browser set otherwise.
export async function launch(extraArgs = []) {
  // Playwright gives every launch a fresh temporary profile of its own.
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: [
      "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
      ...extraArgs,
    ],
  });
  return {
    browser,
    close: () => browser.close(),
  };
}

// The plug-in's relays, as its editor makes them from the parameter manifest: a slider for each continuous or
// choice parameter, a toggle for each switch, in the manifest's order.
const { parameters: PARAMETERS } = readParameters();
export const SLIDER_IDS = PARAMETERS.filter((p) => p.kind !== "switch").map((p) => p.id);
export const TOGGLE_IDS = PARAMETERS.filter((p) => p.kind === "switch").map((p) => p.id);

// Runs in the page before any of its scripts. It stands in for the web view's bridge:
// every message the page posts is recorded in window.__sent, native functions answer
// from window.__fake (prefs to report, whether a call fails), and the test speaks for
// the plug-in through window.__JUCE__.backend.emitByBackend.
function fakeJuce({ sliders, toggles, prefs }) {
  window.__sent = [];
  window.__fake = { prefs, failResize: false, failSetPref: false };
  window.__JUCE__ = {
    initialisationData: {
      __juce__platform: ["linux"],
      __juce__functions: ["ywResize", "ywGetPrefs", "ywSetPref"],
      __juce__registeredGlobalEventIds: [],
      __juce__sliders: sliders,
      __juce__toggles: toggles,
      __juce__comboBoxes: [],
    },
    postMessage(text) {
      const msg = JSON.parse(text);
      window.__sent.push(msg);
      if (msg.eventId !== "__juce__invoke") return;
      const { name, resultId } = msg.payload;
      // The library's promises never reject; a broken bridge shows as a throwing post.
      if ((name === "ywResize" && window.__fake.failResize) || (name === "ywSetPref" && window.__fake.failSetPref)) {
        throw new Error("bridge down");
      }
      setTimeout(() => {
        const backend = window.__JUCE__.backend;
        if (name === "ywGetPrefs") {
          if (window.__fake.prefs === "never") return;
          backend.emitByBackend("__juce__complete", JSON.stringify({ promiseId: resultId, result: window.__fake.prefs }));
          return;
        }
        backend.emitByBackend("__juce__complete", JSON.stringify({ promiseId: resultId, result: null }));
      }, 0);
    },
  };
}

// One server and one browser for a test file, closed at its end; each test's pages close after it.
export function useBrowser() {
  const ctx = {};
  before(async () => {
    ctx.server = await startServer();
    ctx.chrome = await launch();
  });
  afterEach(closePages);
  after(async () => {
    await ctx.chrome.close();
    await ctx.server.close();
  });
  return ctx;
}

// Every open page keeps drawing at full frame rate, so each test closes what it opened.
const openContexts = new Set();

export async function closePages() {
  const all = [...openContexts];
  openContexts.clear();
  await Promise.all(all.map((c) => c.close()));
}

export async function openPage(browser, url, opts = {}) {
  const context = await browser.newContext({
    viewport: { width: opts.width || 980, height: opts.height || 900 },
    reducedMotion: opts.reducedMotion ? "reduce" : "no-preference",
    deviceScaleFactor: opts.scale || 1,
  });
  openContexts.add(context);
  // Nothing but the local server (or the file itself) may be reached.
  await context.route((u) => !u.href.startsWith("http://127.0.0.1") && !u.href.startsWith("file:") && !u.href.startsWith("data:"),
    (route) => route.abort());
  const page = await context.newPage();
  const logs = [];
  page.on("console", (m) => logs.push({ type: m.type(), text: m.text() }));
  page.on("pageerror", (e) => logs.push({ type: "pageerror", text: String(e) }));
  if (opts.plugin) {
    // The plug-in serves its own copy of the page, under its stricter policy.
    if (!opts.href) {
      await page.route(url, (route) => route.fulfill({ path: join(PAGE_DIR, "plugin", "index.html"), contentType: "text/html" }));
    }
    await page.addInitScript(fakeJuce, {
      sliders: SLIDER_IDS, toggles: TOGGLE_IDS, prefs: opts.prefs === undefined ? { guideSeen: false, help: true } : opts.prefs,
    });
  }
  if (opts.init) await page.addInitScript(opts.init.fn, opts.init.arg);
  if (opts.beforeGoto) await opts.beforeGoto(page, context);
  await page.goto(opts.href || url);
  if (opts.plugin && opts.waitConnected !== false) {
    await page.waitForFunction(() => window.__sent.some((m) => m.eventId === "__juce__invoke" && m.payload.name === "ywGetPrefs"));
  }
  return { page, context, logs };
}

// The plug-in's side of the bridge, as the test speaks it.
export const emit = (page, eventId, payload) =>
  page.evaluate(([id, p]) => window.__JUCE__.backend.emitByBackend(id, JSON.stringify(p)), [eventId, payload]);

export const sent = (page) => page.evaluate(() => window.__sent);
export const clearSent = (page) => page.evaluate(() => { window.__sent.length = 0; });

export const knobValue = async (page, key) => Number(await page.getAttribute("#knob-" + key, "aria-valuenow"));

export async function ensureOutDir() {
  await mkdir(OUT_DIR, { recursive: true });
  return OUT_DIR;
}
