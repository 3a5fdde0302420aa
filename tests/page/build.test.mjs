// The page build: modules that keep to themselves, bundled into one script that adds to the global object only
// what the page exposes on purpose, and a build that stops, writing nothing, when the modules do not fit together.

import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { appendFileSync, cpSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { parse } from "acorn";
import { useBrowser, openPage, PAGE_DIR, SCRIPT_DIR } from "./helpers.mjs";
import { DEFAULT_PARAMETERS_FILE } from "../../scripts/page-parameters.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const ctx = useBrowser();

// What the page puts on the global object on purpose, with why:
//   ywStats: the count of frames drawn, read by the page's tests and the editor's window test to measure drawing.
const EXPOSED = ["ywStats"];
// Set by the tests' stand-in for the plug-in's bridge, not by the page.
const TEST_BRIDGE = ["__JUCE__", "__sent", "__fake"];
const GLOBAL_OBJECTS = ["window", "globalThis", "self"];

// An empty page of the page's own origin, so with the same browser features.
async function blankPage() {
  const href = ctx.server.url + "blank.html";
  const blank = (page) => page.route(href, (route) => route.fulfill({ contentType: "text/html", body: "<!doctype html><title>blank</title>" }));
  return (await openPage(ctx.chrome.browser, ctx.server.url, { href, beforeGoto: blank })).page;
}

// The names a declaration's left side binds, destructuring included.
function boundNames(pattern) {
  switch (pattern.type) {
    case "Identifier": return [pattern.name];
    case "ObjectPattern": return pattern.properties.flatMap((p) => boundNames(p.type === "RestElement" ? p.argument : p.value));
    case "ArrayPattern": return pattern.elements.filter(Boolean).flatMap(boundNames);
    case "RestElement": return boundNames(pattern.argument);
    case "AssignmentPattern": return boundNames(pattern.left);
    default: return [];
  }
}

// The names declared directly in a list of statements. A `var` counts in its block only: the page's modules use
// `let` and `const`, and a `var` used outside its block shows up as a name read from the global object.
function declaredIn(statements) {
  return statements.flatMap((statement) => {
    const s = statement.declaration ?? statement;
    if (s.type === "VariableDeclaration") return s.declarations.flatMap((d) => boundNames(d.id));
    if ((s.type === "FunctionDeclaration" || s.type === "ClassDeclaration") && s.id) return [s.id.name];
    if (s.type === "ImportDeclaration") return s.specifiers.map((spec) => spec.local.name);
    return [];
  });
}

const childNodes = (node) => Object.values(node).flatMap((v) => (Array.isArray(v) ? v : [v])).filter((v) => v && typeof v.type === "string");

// What one module takes from the global object: the names it reads or writes without declaring or importing
// them, and the properties it sets on the global object (`window.x = …`, `globalThis["x"] = …`,
// `Object.defineProperty(window, "x", …)`).
function globalUse(source) {
  const reads = new Set();
  const writes = new Set();
  const isGlobal = (scope, name) => {
    for (let s = scope; s; s = s.parent) if (s.names.has(name)) return false;
    return true;
  };
  const inner = (parent, names) => ({ parent, names: new Set(names) });
  const globalObject = (node, scope) => node.type === "Identifier" && GLOBAL_OBJECTS.includes(node.name) && isGlobal(scope, node.name);
  const propertyName = (node, computed) => (!computed ? node.name : node.type === "Literal" ? String(node.value) : "(computed)");

  function visit(node, scope) {
    switch (node.type) {
      case "Identifier":
        if (isGlobal(scope, node.name)) reads.add(node.name);
        return;
      case "FunctionDeclaration":
      case "FunctionExpression":
      case "ArrowFunctionExpression": {
        const names = node.params.flatMap(boundNames);
        if (node.type !== "ArrowFunctionExpression") names.push("arguments");
        if (node.type === "FunctionExpression" && node.id) names.push(node.id.name);
        const body = node.body.type === "BlockStatement" ? node.body.body : [node.body];
        const own = inner(scope, [...names, ...declaredIn(body)]);
        [...node.params, ...body].forEach((n) => visit(n, own));
        return;
      }
      case "ClassExpression": {
        const own = node.id ? inner(scope, [node.id.name]) : scope;
        childNodes(node).forEach((n) => visit(n, own));
        return;
      }
      case "BlockStatement":
      case "StaticBlock": {
        const own = inner(scope, declaredIn(node.body));
        node.body.forEach((n) => visit(n, own));
        return;
      }
      case "SwitchStatement": {
        visit(node.discriminant, scope);
        const own = inner(scope, declaredIn(node.cases.flatMap((c) => c.consequent)));
        node.cases.forEach((c) => childNodes(c).forEach((n) => visit(n, own)));
        return;
      }
      case "ForStatement":
      case "ForInStatement":
      case "ForOfStatement":
      case "CatchClause": {
        const head = node.init ?? node.left ?? node.param;
        const names = !head ? [] : head.type === "VariableDeclaration" ? declaredIn([head]) : node.param ? boundNames(head) : [];
        childNodes(node).forEach((n) => visit(n, inner(scope, names)));
        return;
      }
      case "MemberExpression":
        visit(node.object, scope);
        if (node.computed) visit(node.property, scope);
        return;
      case "Property":
      case "PropertyDefinition":
      case "MethodDefinition":
        if (node.computed) visit(node.key, scope);
        if (node.value) visit(node.value, scope);
        return;
      case "AssignmentExpression":
      case "UpdateExpression": {
        const target = node.left ?? node.argument;
        if (target.type === "MemberExpression" && globalObject(target.object, scope)) writes.add(propertyName(target.property, target.computed));
        break;
      }
      case "CallExpression": {
        const { callee, arguments: args } = node;
        if (callee.type === "MemberExpression" && callee.object.type === "Identifier" && callee.object.name === "Object" &&
            args.length && globalObject(args[0], scope)) {
          writes.add(callee.property.name === "defineProperty" && args[1]?.type === "Literal" ? String(args[1].value) : "(computed)");
        }
        break;
      }
      case "LabeledStatement":
        visit(node.body, scope);
        return;
      case "BreakStatement":
      case "ContinueStatement":
      case "MetaProperty":
      case "ImportDeclaration":
        return;
      case "ExportNamedDeclaration":
        if (node.declaration) visit(node.declaration, scope);
        else if (!node.source) node.specifiers.forEach((spec) => visit(spec.local, scope));
        return;
    }
    childNodes(node).forEach((n) => visit(n, scope));
  }

  const program = parse(source, { ecmaVersion: "latest", sourceType: "module" });
  const moduleScope = inner(null, declaredIn(program.body));
  program.body.forEach((n) => visit(n, moduleScope));
  return { reads: [...reads].sort(), writes: [...writes].sort() };
}

test("the global object as a module sees it: names it neither declares nor imports, properties it sets", () => {
  const cases = [
    { source: 'import { a } from "./a.js";\nconst b = a + 1;\nexport function f(c, { d, e: [g] }) { return b + c + d + g; }', reads: [], writes: [] },
    { source: "function f() { return knobEls[0]; }", reads: ["knobEls"], writes: [] },
    { source: "{ const hidden = 1; }\nhidden;", reads: ["hidden"], writes: [] },
    { source: "for (const k of keys) k;\ntry {} catch ({ message }) { message; }\nk;", reads: ["k", "keys"], writes: [] },
    { source: "const o = { state, [key]: 1, label: 2, m() {} };\no.label;\nclass C { x = y; }\nout: for (;;) break out;", reads: ["key", "state", "y"], writes: [] },
    { source: 'window.ywStats = {};\nglobalThis["bridge"] = 1;\nself.n++;\nObject.defineProperty(window, "meter", {});', reads: ["Object", "globalThis", "self", "window"], writes: ["bridge", "meter", "n", "ywStats"] },
    { source: "const window = {};\nwindow.x = 1;\nfunction f(globalThis) { globalThis.y = 2; }", reads: [], writes: [] },
  ];
  for (const { source, reads, writes } of cases) assert.deepEqual(globalUse(source), { reads, writes }, source);
});

test("every module reads from the global object only what the browser defines, and sets only what the page exposes", async () => {
  const modules = readdirSync(SCRIPT_DIR).filter((f) => f.endsWith(".js")).sort();
  assert.ok(modules.includes("main.js") && modules.includes("parameters.js"), modules.join());
  const page = await blankPage();
  for (const name of modules) {
    const { reads, writes } = globalUse(readFileSync(join(SCRIPT_DIR, name), "utf8"));
    const unknown = await page.evaluate((names) => names.filter((n) => !(n in globalThis)), reads);
    assert.deepEqual(unknown, [], `${name} reads names no module declares and the browser does not define`);
    assert.deepEqual(writes.filter((w) => !EXPOSED.includes(w)), [], `${name} sets properties of the global object`);
  }
});

test("the built page adds to the global object only what it exposes, in a browser and in the plug-in", async () => {
  const globals = (page) => page.evaluate(() => Object.getOwnPropertyNames(globalThis));
  const before = new Set(await globals(await blankPage()));
  for (const plugin of [false, true]) {
    const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { plugin });
    await page.waitForFunction(() => window.ywStats.framesDrawn >= 1);
    const added = (await globals(page)).filter((n) => !before.has(n) && !TEST_BRIDGE.includes(n));
    assert.deepEqual(added.sort(), EXPOSED, plugin ? "in the plug-in" : "in a browser");
  }
});

test("the build stops, writing nothing, when a module imports a name no module exports", (t) => {
  // A copy of the build and the page sources, so the repository's own stay untouched.
  const work = mkdtempSync(join(tmpdir(), "page-build-"));
  t.after(() => rmSync(work, { recursive: true, force: true }));
  for (const part of ["page", "scripts/build-page.mjs", "scripts/page-parameters.mjs"]) cpSync(join(root, part), join(work, part), { recursive: true });
  symlinkSync(join(root, "node_modules"), join(work, "node_modules"));
  const build = () => spawnSync(process.execPath, [join(work, "scripts", "build-page.mjs"), "--out", join(work, "out"),
    "--parameters", DEFAULT_PARAMETERS_FILE, "--player", join(root, "build", "page-player")], { encoding: "utf8" });

  assert.equal(build().status, 0, "the page as it is builds");
  rmSync(join(work, "out"), { recursive: true });

  appendFileSync(join(work, "page", "script", "help.js"), '\nimport { knobEls } from "./knobs.js";\nknobEls;\n');
  const failed = build();
  assert.notEqual(failed.status, 0);
  assert.match(failed.stderr, /No matching export in "[^"]*knobs\.js" for import "knobEls"/);
  assert.equal(existsSync(join(work, "out")), false);
});

// Every breach of the page's security policy, as the browser reports it.
function recordViolations() {
  window.__violations = [];
  document.addEventListener("securitypolicyviolation", (e) => window.__violations.push(`${e.effectiveDirective} ${e.blockedURI}`));
}

test("the page's policy lets it load all of its own files, served or from disk, and nothing else", async () => {
  const { href } = pathToFileURL(join(PAGE_DIR, "index.html"));
  for (const opts of [{ plugin: true }, {}, { href }]) {
    const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { ...opts, init: { fn: recordViolations } });
    await page.evaluate(() => document.fonts.ready);
    await page.waitForFunction(() => document.getElementById("peakRead").textContent !== "", null, { timeout: 5000 });
    assert.deepEqual(await page.evaluate(() => window.__violations), [], JSON.stringify(opts));
    assert.equal(await page.evaluate(() => document.fonts.check('600 13px "Poppins Local"')), true, JSON.stringify(opts));
  }

  // Script that found its way into the page: a request to another site, an image, a frame, an inline handler.
  const { page } = await openPage(ctx.chrome.browser, ctx.server.url, { plugin: true, init: { fn: recordViolations } });
  const ran = await page.evaluate(async () => {
    window.__handlerRan = false;
    await fetch("http://127.0.0.2:9/steal").catch(() => {});
    document.body.insertAdjacentHTML("beforeend",
      '<img src="http://127.0.0.2:9/pixel.png"><iframe src="data:text/html,x"></iframe><img src="x.png" onerror="window.__handlerRan = true">');
    await new Promise((r) => setTimeout(r, 500));
    return window.__handlerRan;
  });
  assert.equal(ran, false, "an inline handler ran");
  const violations = await page.evaluate(() => window.__violations);
  for (const expected of ["connect-src http://127.0.0.2:9/steal", "img-src http://127.0.0.2:9/pixel.png", "frame-src", "script-src-attr"]) {
    assert.ok(violations.some((v) => v.startsWith(expected)), `${expected} in ${JSON.stringify(violations)}`);
  }
});
