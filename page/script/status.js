// The tempo chip's number and the source tag: the tempo the page runs at and where its signal comes from.

import { $ } from "./dom.js";
import { state, subscribe } from "./state.js";

subscribe("tempo", () => {
  $("bpmVal").textContent = String(Math.round(state.bpm * 10) / 10);
});
subscribe("source", () => {
  $("srcTag").textContent = state.source;
});
