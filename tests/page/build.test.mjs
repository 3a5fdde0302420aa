// The page build: it refuses scripts that declare one top-level name twice, since they all share one scope.

import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { appendFileSync, cpSync, existsSync, mkdtempSync, rmSync, symlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { repeatedTopLevelNames } from "../../scripts/page-names.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");

const files = (sources) => Object.entries(sources).map(([name, source]) => ({ name, source }));

test("a name declared twice at the top level is found, wherever and however it is declared", () => {
  const cases = [
    { sources: { "a.js": "const x = 1;\nfunction f() { const y = 2; }", "b.js": "let y;\nclass Z {}\nfor (const x of []) {}" }, repeated: [] },
    { sources: { "a.js": "const knobs = {};", "b.js": "\nfunction knobs() {}" }, repeated: ["knobs is declared in a.js:1, b.js:2"] },
    { sources: { "a.js": "const { a, b: [c], ...rest } = o;", "b.js": "class c {}\nlet rest;" },
      repeated: ["c is declared in a.js:1, b.js:1", "rest is declared in a.js:1, b.js:2"] },
    { sources: { "a.js": "async function draw() {}\nfunction draw() {}" }, repeated: ["draw is declared in a.js:1, a.js:2"] },
  ];
  for (const { sources, repeated } of cases) assert.deepEqual(repeatedTopLevelNames(files(sources)), repeated, Object.values(sources).join(" | "));
});

test("a script that does not parse is named", () => {
  assert.throws(() => repeatedTopLevelNames(files({ "ok.js": "let a;", "broken.js": "let = ;" })), /^Error: broken\.js: /);
});

test("the build stops, writing nothing, when two of the page's scripts declare the same name", (t) => {
  // A copy of the build and the page sources, so the repository's own stay untouched.
  const work = mkdtempSync(join(tmpdir(), "page-build-"));
  t.after(() => rmSync(work, { recursive: true, force: true }));
  for (const part of ["page", "scripts/build-page.mjs", "scripts/page-names.mjs"]) cpSync(join(root, part), join(work, part), { recursive: true });
  symlinkSync(join(root, "node_modules"), join(work, "node_modules"));
  const build = () => spawnSync(process.execPath, [join(work, "scripts", "build-page.mjs"), "--out", join(work, "out")], { encoding: "utf8" });

  assert.equal(build().status, 0, "the page as it is builds");
  rmSync(join(work, "out"), { recursive: true });

  appendFileSync(join(work, "page", "script", "help.js"), "\nfunction renderKnob(key) {}\n");
  const failed = build();
  assert.notEqual(failed.status, 0);
  assert.match(failed.stderr, /renderKnob is declared in knobs\.js:\d+, help\.js:\d+/);
  assert.equal(existsSync(join(work, "out")), false);
});
