// The page alone in a browser plays the plug-in's own engine: its WebAssembly build in an audio worklet, on
// the voice that ships beside the page or on a file the user drops on the page or picks, looped. While it plays,
// every control reaches the engine as the relays carry it to the plug-in and the engine's meter readings take
// the simulated voice's place. Nothing of the engine is loaded before the user presses play, and inside the
// plug-in none of this runs: the header that holds the control is not shown there.
//
// The engine's parts are classic scripts beside the page (player/engine.js, player/voice.js) that hand their
// contents over in an event, because a page opened from a file may run scripts but not fetch files; the worklet
// is added from a data: URL of its text, as Chromium refuses one from a file or a blob: URL on such a page.

import { RANGES, SWITCHES, STEPS, stepId, relayedValue } from "./parameters.js";
import { meterEventOf } from "./meter-reading.js";
import { $ } from "./dom.js";
import { state, subscribe, notify, enginePlaying, setEnginePlaying, setSource, setTempo } from "./state.js";
import { inPlugin, takeMeterReading } from "./bridge.js";

const PLAYER_EVENT = "ywtindrel-player";
const PROCESSOR = "tindrel-engine";
const SIMULATED_TAG = "Señal simulada";
const VOICE_NAME = "voz de ejemplo";
// The tempos the chip offers alone, where it sets the engine's transport (inside the plug-in it shows the host's).
const TEMPO_RANGE = [60, 200];

const parts = {};
let context = null;
let workletAdded = false;
let playing = null; // { node, source, name } while sound runs
let starting = false;

function logFailure(what, err) {
  console.error("YW Tindrel: " + what, err);
}

// Loads one part of the engine once: its script hands the part over in an event.
function loadPart(name) {
  if (!parts[name]) {
    parts[name] = new Promise((resolve, reject) => {
      const onPart = (e) => {
        if (e.detail?.part !== name) return;
        document.removeEventListener(PLAYER_EVENT, onPart);
        resolve(e.detail);
      };
      document.addEventListener(PLAYER_EVENT, onPart);
      const script = document.createElement("script");
      script.src = "player/" + name + ".js";
      script.onerror = () => {
        document.removeEventListener(PLAYER_EVENT, onPart);
        parts[name] = null;
        reject(new Error("player/" + name + ".js did not load"));
      };
      document.head.appendChild(script);
    });
  }
  return parts[name];
}

const bytesOf = (base64) => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));

// Every parameter as the plug-in would hold it for the page's state: [id, value] in the parameter's units.
function engineParameters() {
  const values = Object.keys(RANGES).map((key) => [key, relayedValue(key, state[key])]);
  for (const key of SWITCHES) values.push([key, state[key] ? 1 : 0]);
  for (let i = 0; i < STEPS; i++) values.push([stepId(i), state.pattern[i] ? 1 : 0]);
  return values;
}

function sendToEngine(id, value) {
  if (playing) playing.node.port.postMessage({ param: id, value });
}

// Browsers start sound only after the user has clicked or typed on the page: a file dropped before that waits
// for the first click or key anywhere, and the source tag says so meanwhile.
let waitingForActivation = false;

function resumeOnActivation() {
  if (waitingForActivation) return;
  waitingForActivation = true;
  const resume = () => {
    document.removeEventListener("pointerdown", resume, true);
    document.removeEventListener("keydown", resume, true);
    waitingForActivation = false;
    if (playing) context.resume();
  };
  document.addEventListener("pointerdown", resume, true);
  document.addEventListener("keydown", resume, true);
}

function renderSource() {
  if (!playing) return;
  setSource(context.state === "running" ? "Sonando · " + playing.name : "Haz clic en la página para oír el audio");
}

async function audioContext() {
  if (!context) {
    context = new AudioContext({ latencyHint: "interactive" });
    context.addEventListener("statechange", renderSource);
  }
  // Within the click or key that asked for sound this starts it; otherwise it waits for one.
  context.resume();
  if (context.state !== "running") resumeOnActivation();
  if (!workletAdded) {
    const engine = await loadPart("engine");
    await context.audioWorklet.addModule("data:text/javascript;charset=utf-8," + encodeURIComponent(engine.worklet));
    workletAdded = true;
  }
  return context;
}

function renderControls() {
  const button = $("listenBtn");
  button.setAttribute("aria-pressed", String(!!playing));
  button.textContent = starting ? "Cargando…" : playing ? "Detener" : "Escuchar";
  button.classList.toggle("on", !!playing);
}

// Starts the engine on a sound: the shipped voice (no file) or the user's file, either looped.
async function play(file) {
  if (starting) return;
  starting = true;
  renderControls();
  stopSound();
  try {
    const ctx = await audioContext();
    const bytes = file ? await file.arrayBuffer() : bytesOf((await loadPart("voice")).wav).buffer;
    const buffer = await ctx.decodeAudioData(bytes);
    const engine = await loadPart("engine");

    const node = new AudioWorkletNode(ctx, PROCESSOR, {
      numberOfInputs: 1,
      numberOfOutputs: 1,
      outputChannelCount: [2],
      channelCount: 2,
      channelCountMode: "explicit",
      channelInterpretation: "speakers",
      processorOptions: { engine: bytesOf(engine.wasm).buffer, parameters: engineParameters(), bpm: state.bpm },
    });
    // The page sets the engine's tempo here, so the engine's readings go in without theirs.
    node.port.onmessage = (e) => {
      if (playing && playing.node === node) takeMeterReading(meterEventOf(e.data));
    };
    node.onprocessorerror = (e) => {
      logFailure("el motor se detuvo", e);
      stopSound();
      setSource("No se pudo reproducir el audio");
    };
    const source = new AudioBufferSourceNode(ctx, { buffer, loop: true });
    source.connect(node).connect(ctx.destination);
    source.start();

    playing = { node, source, name: file ? file.name : VOICE_NAME };
    renderSource();
    setEnginePlaying(true);
  } catch (err) {
    stopSound();
    // Resumed for a sound that never came: asleep again.
    context?.suspend();
    logFailure(file ? "no se pudo leer el archivo" : "no se pudo reproducir el audio", err);
    setSource(file ? "No se pudo leer el archivo" : "No se pudo reproducir el audio");
  } finally {
    starting = false;
    renderControls();
  }
}

function stopSound() {
  if (!playing) return;
  const { node, source } = playing;
  playing = null;
  source.stop();
  source.disconnect();
  node.disconnect();
  node.port.close();
  // A stopped page costs nothing: the context sleeps until the next play.
  context.suspend();
  setSource(SIMULATED_TAG);
  if (enginePlaying) setEnginePlaying(false);
  renderControls();
}

function wireControls() {
  $("listenBtn").addEventListener("click", () => (playing ? stopSound() : play()));
  $("voiceFile").addEventListener("change", (e) => {
    const [file] = e.target.files;
    e.target.value = "";
    if (file) play(file);
  });
  // A file dropped anywhere on the page plays; the browser would otherwise open it in place of the page.
  document.addEventListener("dragover", (e) => {
    if (e.dataTransfer?.types.includes("Files")) e.preventDefault();
  });
  document.addEventListener("drop", (e) => {
    const file = e.dataTransfer?.files[0];
    if (!file) return;
    e.preventDefault();
    play(file);
  });
}

// Alone, the tempo chip is a control of its own: arrows and Page keys, or the wheel, set the engine's tempo
// (and the simulated voice's).
function wireTempo() {
  const chip = $("bpmVal").parentElement;
  const [slowest, fastest] = TEMPO_RANGE;
  chip.tabIndex = 0;
  chip.setAttribute("role", "spinbutton");
  chip.setAttribute("aria-label", "Tempo");
  chip.setAttribute("aria-valuemin", String(slowest));
  chip.setAttribute("aria-valuemax", String(fastest));
  const change = (by) => {
    const bpm = Math.min(fastest, Math.max(slowest, Math.round(state.bpm) + by));
    if (bpm !== state.bpm) setTempo(bpm);
  };
  chip.addEventListener("keydown", (e) => {
    const by = { ArrowUp: 1, ArrowRight: 1, ArrowDown: -1, ArrowLeft: -1, PageUp: 10, PageDown: -10 }[e.key];
    if (by === undefined) return;
    e.preventDefault();
    change(by);
  });
  chip.addEventListener("wheel", (e) => {
    e.preventDefault();
    change(-Math.sign(e.deltaY));
    notify("learn", "bpm");
  }, { passive: false });
  const show = () => chip.setAttribute("aria-valuenow", String(state.bpm));
  subscribe("tempo", show);
  show();
}

// The controls reach the engine as the relays reach the plug-in: sliders as the value their parameter takes,
// switches and steps as 0 or 1, bypass too (the engine crossfades it).
subscribe("param", (key) => sendToEngine(key, relayedValue(key, state[key])));
subscribe("toggle", (key) => sendToEngine(key, state[key] ? 1 : 0));
subscribe("bypass", () => sendToEngine("bypass", state.bypass ? 1 : 0));
subscribe("pattern", () => {
  for (let i = 0; i < STEPS; i++) sendToEngine(stepId(i), state.pattern[i] ? 1 : 0);
});
subscribe("tempo", () => {
  if (playing) playing.node.port.postMessage({ bpm: state.bpm });
});

export function setupPlayer() {
  if (inPlugin()) return;
  wireControls();
  wireTempo();
  renderControls();
}
