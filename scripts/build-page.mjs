// Assembles the control page: one index.html with its style, script (the page's modules, bundled), presets
// and logo inlined, plus the JUCE front-end library and the font files beside it, and served-files.txt naming every
// file served. No network; the same sources always give the same bytes.
//
//   node scripts/build-page.mjs [--out DIR] [--parameters FILE]
//                                              build into DIR (default build/page), with the parameters file the
//                                              plug-in's build writes (default build/parameters.json)
//   node scripts/build-page.mjs --list        print the served files, one a line, and build nothing
//   node scripts/build-page.mjs --logo        also redraw page/logo.png from page/logo.svg (needs rsvg-convert)

import { readFileSync, writeFileSync, mkdirSync, copyFileSync, rmSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "esbuild";
import { DEFAULT_PARAMETERS_FILE, parametersAlias, readParameters } from "./page-parameters.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const pageDir = join(root, "page");
const outArg = process.argv.indexOf("--out");
const outDir = outArg >= 0 ? resolve(process.argv[outArg + 1]) : join(root, "build", "page");
const parametersArg = process.argv.indexOf("--parameters");
const parametersFile = parametersArg >= 0 ? resolve(process.argv[parametersArg + 1]) : DEFAULT_PARAMETERS_FILE;

// The page's modules start here; the bundle holds what it imports, presets.json included.
const ENTRY_MODULE = join(pageDir, "script", "main.js");

// Served beside index.html, each copied from an npm package: [path served, path under node_modules].
const COPIED = [
  ["juce/index.js", "juce-framework-frontend-mirror/index.js"],
  ["juce/check_native_interop.js", "juce-framework-frontend-mirror/check_native_interop.js"],
  ["fonts/Poppins-Regular.ttf", "@expo-google-fonts/poppins/400Regular/Poppins_400Regular.ttf"],
  ["fonts/Poppins-SemiBold.ttf", "@expo-google-fonts/poppins/600SemiBold/Poppins_600SemiBold.ttf"],
  ["fonts/Poppins-Bold.ttf", "@expo-google-fonts/poppins/700Bold/Poppins_700Bold.ttf"],
  ["fonts/JetBrainsMono-Regular.ttf", "@expo-google-fonts/jetbrains-mono/400Regular/JetBrainsMono_400Regular.ttf"],
  ["fonts/JetBrainsMono-SemiBold.ttf", "@expo-google-fonts/jetbrains-mono/600SemiBold/JetBrainsMono_600SemiBold.ttf"],
];
const SERVED = ["index.html", ...COPIED.map(([served]) => served)];

if (process.argv.includes("--list")) {
  console.log(SERVED.join("\n"));
  process.exit(0);
}

const read = (p) => readFileSync(p, "utf8");

// Every preset names each of the manifest's preset keys once; the tests and the render tool read the same file.
function checkPresets() {
  const { presetKeys, patternKey, numSteps } = readParameters(parametersFile);
  const pattern = new RegExp(`^[x.]{${numSteps}}$`);
  const presets = JSON.parse(read(join(pageDir, "presets.json")));
  for (const preset of presets) {
    const keys = Object.keys(preset).sort();
    if (keys.join() !== [...presetKeys].sort().join()) throw new Error(`preset ${preset.name}: keys must be ${presetKeys.join(", ")}`);
    if (!pattern.test(preset[patternKey])) throw new Error(`preset ${preset.name}: ${patternKey} must be ${numSteps} of "x" and "."`);
  }
}

function replaceOnce(text, marker, content) {
  const at = text.indexOf(marker);
  if (at < 0 || text.indexOf(marker, at + 1) >= 0) throw new Error(`marker ${marker} must appear exactly once`);
  return text.slice(0, at) + content + text.slice(at + marker.length);
}

// The page loads only its own files, from where it was served: its inline style and script (allowed by their
// hashes, so no other inline code runs), the library, the fonts, and the logo inlined as a data address. Nothing
// else is fetched, framed, posted or based on; workers, worklets and WebAssembly may come from the page's own
// files. Inside the plug-in that is the editor's resources alone, so a page made to load something else gets
// nothing from anywhere.
function contentSecurityPolicy(page) {
  const hashOf = (tag) => {
    const open = `<${tag}>`, close = `</${tag}>`;
    const start = page.indexOf(open) + open.length, end = page.indexOf(close, start);
    if (start < open.length || end < 0 || page.indexOf(open, end) >= 0) throw new Error(`the page must hold exactly one inline ${tag}`);
    return `'sha256-${createHash("sha256").update(page.slice(start, end), "utf8").digest("base64")}'`;
  };
  return [
    "default-src 'none'",
    `script-src 'self' ${hashOf("script")} 'wasm-unsafe-eval'`,
    "worker-src 'self'",
    `style-src ${hashOf("style")}`,
    "img-src 'self' data:",
    "font-src 'self'",
    "connect-src 'self'",
    "base-uri 'none'",
    "form-action 'none'",
  ].join("; ");
}

if (process.argv.includes("--logo")) {
  execFileSync("rsvg-convert", ["-w", "240", "-h", "184", "-o", join(pageDir, "logo.png"), join(pageDir, "logo.svg")]);
}

checkPresets();

// One classic script, strict as the modules were: a function that runs the modules in import order, each
// with its own names. Not minified, so a line in an error report can be read in the page's source. The
// modules' paths in its comments are from the repository's root, wherever the build is run from, and its
// texts keep their letters rather than escapes.
const bundled = await build({
  entryPoints: [ENTRY_MODULE],
  absWorkingDir: root,
  bundle: true,
  alias: parametersAlias(parametersFile),
  format: "iife",
  banner: { js: '"use strict";' },
  charset: "utf8",
  write: false,
  logLevel: "warning",
});
const script = bundled.outputFiles[0].text.trimEnd();
if (/<\/script/i.test(script)) throw new Error("the page script must not contain a closing script tag");

const logo = "data:image/png;base64," + readFileSync(join(pageDir, "logo.png")).toString("base64");

let html = read(join(pageDir, "index.html"));
html = replaceOnce(html, "/*@include style.css*/", read(join(pageDir, "style.css")).trimEnd());
html = replaceOnce(html, "/*@include script*/", script);
html = replaceOnce(html, "/*@logo*/", logo);
html = replaceOnce(html, "/*@content-security-policy*/", contentSecurityPolicy(html));
if (!html.startsWith("<!doctype html>\n")) throw new Error("index.html must start with its doctype line");

rmSync(outDir, { recursive: true, force: true });
mkdirSync(outDir, { recursive: true });
writeFileSync(join(outDir, "index.html"), html);
for (const [served, from] of COPIED) {
  mkdirSync(dirname(join(outDir, served)), { recursive: true });
  copyFileSync(join(root, "node_modules", from), join(outDir, served));
}
writeFileSync(join(outDir, "served-files.txt"), SERVED.join("\n") + "\n");

console.log(`page built: ${outDir} (index.html ${Buffer.byteLength(html)} bytes)`);
