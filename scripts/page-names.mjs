// The page's scripts run as one script, so a name declared twice at the top level, in two files or in
// one, is one name: a second `const` stops the page at load, and a second `function` silently replaces
// the first. The page build refuses both.

import { parse } from "acorn";

function declaredNames(node) {
  switch (node.type) {
    case "FunctionDeclaration":
    case "ClassDeclaration":
      return [node.id.name];
    case "VariableDeclaration":
      return node.declarations.flatMap((d) => boundNames(d.id));
    default:
      return [];
  }
}

// The names a declaration's left side binds, destructuring included.
function boundNames(pattern) {
  switch (pattern.type) {
    case "Identifier":
      return [pattern.name];
    case "ObjectPattern":
      return pattern.properties.flatMap((p) => boundNames(p.type === "RestElement" ? p.argument : p.value));
    case "ArrayPattern":
      return pattern.elements.filter(Boolean).flatMap(boundNames);
    case "RestElement":
      return boundNames(pattern.argument);
    case "AssignmentPattern":
      return boundNames(pattern.left);
    default:
      return [];
  }
}

function parseScript(name, source) {
  try {
    return parse(source, { ecmaVersion: "latest", sourceType: "script", locations: true });
  } catch (err) {
    throw new Error(`${name}: ${err.message}`);
  }
}

// files: [{ name, source }]. Returns one line for each name declared more than once at the top level.
export function repeatedTopLevelNames(files) {
  const declaredIn = new Map();
  for (const { name, source } of files) {
    for (const node of parseScript(name, source).body) {
      for (const declared of declaredNames(node)) {
        if (!declaredIn.has(declared)) declaredIn.set(declared, []);
        declaredIn.get(declared).push(`${name}:${node.loc.start.line}`);
      }
    }
  }
  return [...declaredIn]
    .filter(([, places]) => places.length > 1)
    .map(([declared, places]) => `${declared} is declared in ${places.join(", ")}`);
}
