// The parameters file the plug-in's build writes from its parameter manifest (tindrel-parameters-json), and the
// name the page's modules import it by: the page build and the page's tests bundle it in under that name.

import { existsSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");

export const PARAMETERS_MODULE = "tindrel-parameters";
export const DEFAULT_PARAMETERS_FILE = join(root, "build", "parameters.json");

function checked(file) {
  if (!existsSync(file)) throw new Error(`${file} is missing: build it first (ninja -C build tindrel-parameters)`);
  return file;
}

// esbuild's alias option that points the page's import at the file.
export const parametersAlias = (file = DEFAULT_PARAMETERS_FILE) => ({ [PARAMETERS_MODULE]: checked(file) });

export const readParameters = (file = DEFAULT_PARAMETERS_FILE) => JSON.parse(readFileSync(checked(file), "utf8"));
