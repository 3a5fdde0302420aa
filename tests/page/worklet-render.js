// Renders a sound through the page's engine worklet in an offline audio context, run inside the page (build/page)
// by the page's tests in Chromium and in WebKitGTK and by the worklet's benchmark: one function expression,
// evaluated with its options. It loads the engine as the page's player does (its parts' scripts beside the
// page, the worklet from its text) and plays `wav` (base64 of a WAV file; the shipped voice when absent) once,
// at its own rate, with `parameters` ([id, value] in the parameters' own units) and `bpm`. Gives each output
// channel's samples as base64 of their 32-bit floats, and the seconds the rendering took.
async ({ wav, parameters, bpm }) => {
  const part = (name) => new Promise((resolve, reject) => {
    document.addEventListener("ywtindrel-player", function take(e) {
      if (e.detail.part !== name) return;
      document.removeEventListener("ywtindrel-player", take);
      resolve(e.detail);
    });
    document.head.appendChild(Object.assign(document.createElement("script"), { src: "player/" + name + ".js", onerror: reject }));
  });
  const bytes = (b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
  const engine = await part("engine");
  const sound = bytes(wav || (await part("voice")).wav);

  // The WAV's own rate, so that decoding it resamples nothing.
  const rate = new DataView(sound.buffer).getUint32(24, true);
  const input = await new OfflineAudioContext(2, 1, rate).decodeAudioData(sound.buffer);
  const context = new OfflineAudioContext(2, input.length, rate);
  await context.audioWorklet.addModule("data:text/javascript;charset=utf-8," + encodeURIComponent(engine.worklet));
  const node = new AudioWorkletNode(context, "tindrel-engine", {
    numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [2],
    channelCount: 2, channelCountMode: "explicit", channelInterpretation: "speakers",
    processorOptions: { engine: bytes(engine.wasm).buffer, parameters, bpm },
  });
  const source = new AudioBufferSourceNode(context, { buffer: input });
  source.connect(node).connect(context.destination);
  source.start();
  const started = performance.now();
  const out = await context.startRendering();
  const seconds = (performance.now() - started) / 1000;

  const text = (samples) => {
    const raw = new Uint8Array(samples.buffer, samples.byteOffset, samples.byteLength);
    let s = "";
    for (let i = 0; i < raw.length; i += 0x8000) s += String.fromCharCode(...raw.subarray(i, i + 0x8000));
    return btoa(s);
  };
  return { channels: [text(out.getChannelData(0)), text(out.getChannelData(1))], seconds };
}
