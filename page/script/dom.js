// The document as the views reach it: elements by id, the reduced motion the user asked for, and the mark that
// tells the plug-in which parameter a control sets.

import { parameterIndex } from "./parameters.js";

export const $ = (id) => document.getElementById(id);

export const REDUCED = !!(window.matchMedia && window.matchMedia("(prefers-reduced-motion: reduce)").matches);

// The attribute JUCE's front-end library looks for (ControlParameterIndexUpdater): inside the plug-in, the
// control under the pointer tells the editor its parameter, for the host's own menu on a right click.
export const CONTROL_PARAMETER_INDEX = "controlparameterindex";

export function markParameter(element, id) {
  element.setAttribute(CONTROL_PARAMETER_INDEX, String(parameterIndex(id)));
}
