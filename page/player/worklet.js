// The plug-in's engine in an audio worklet, for the page alone in a browser. The worklet plays the host: it
// hands the engine every render quantum with a transport that runs at the page's tempo from beat 0, and every
// 33 ms of audio it sends the page the engine's meter values, which stand for the plug-in's meter event.
//
// Options (processorOptions): `engine`, the WebAssembly module's bytes; `parameters`, [id, value] pairs in the
// parameters' own units, set before the first quantum; `bpm`. Messages from the page: { param: id, value } and
// { bpm }. Messages to the page: the engine's meter values, as it leaves them (page/script/meter-reading.js
// names them).
//
// Runs in the worklet's own scope, not as one of the page's modules: its text is shipped beside the page and
// added to the audio context from there.

const CHANNELS = 2;
// Web Audio's render quantum; a shorter block is run as it comes, never a longer one.
const BLOCK = 128;
const READING_SECONDS = 0.033;

class TindrelEngineProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const { engine, parameters, bpm } = options.processorOptions;
    const module = new WebAssembly.Module(engine);
    const instance = new WebAssembly.Instance(module, {
      env: {
        // The engine's memory grew while it prepared: the views on it are renewed where they are used.
        emscripten_notify_memory_growth: () => {},
      },
      wasi_snapshot_preview1: {
        // JUCE's clock, which the engine never reads for its audio.
        clock_time_get: (clock, precision, where) => {
          new DataView(this.exports.memory.buffer).setBigUint64(where, BigInt(Math.round(currentTime * 1e9)), true);
          return 0;
        },
        proc_exit: (code) => {
          throw new Error("YW Tindrel: the engine stopped (" + code + ")");
        },
      },
    });
    this.exports = instance.exports;
    this.exports._initialize();
    this.exports.tindrel_prepare(sampleRate, BLOCK, CHANNELS);
    // Where the engine leaves each reading it is asked for (nothing has been measured yet to lose).
    this.meterReading = this.exports.tindrel_take_meters();
    this.meterFields = this.exports.tindrel_meter_fields();

    for (const [id, value] of parameters) this.setParameter(id, value);
    this.samplesDone = 0;
    this.tempoStartBeat = 0;
    this.tempoStartSample = 0;
    this.bpm = 120;
    this.setTempo(bpm);
    this.samplesSinceReading = 0;
    this.readingInterval = Math.round(READING_SECONDS * sampleRate);

    this.port.onmessage = ({ data }) => {
      if (typeof data.param === "string") this.setParameter(data.param, data.value);
      if (typeof data.bpm === "number") this.setTempo(data.bpm);
    };
  }

  setParameter(id, value) {
    const at = this.exports.tindrel_id_text();
    const text = new Uint8Array(this.exports.memory.buffer, at, 32);
    text.fill(0);
    for (let i = 0; i < Math.min(id.length, 31); i++) text[i] = id.charCodeAt(i);
    this.exports.tindrel_set_parameter(value);
  }

  // A new tempo carries on from the beat reached, as a host's transport does.
  setTempo(bpm) {
    if (!(Number.isFinite(bpm) && bpm > 0)) return;
    this.tempoStartBeat = this.beatAt(this.samplesDone);
    this.tempoStartSample = this.samplesDone;
    this.bpm = bpm;
  }

  // Counted as a host counts its place: from the sample where the tempo began, not by adding up blocks.
  beatAt(sample) {
    return this.tempoStartBeat + (sample - this.tempoStartSample) / sampleRate * this.bpm / 60;
  }

  // The engine's block, one view a channel, made again only when the engine's memory has grown (which
  // replaces its buffer), so that the audio thread allocates nothing from one quantum to the next.
  channels() {
    const memory = this.exports.memory.buffer;
    if (this.views?.memory !== memory) {
      const block = Array.from({ length: CHANNELS }, (_, c) => new Float32Array(memory, this.exports.tindrel_channel(c), BLOCK));
      this.views = { memory, block, meters: new Float64Array(memory, this.meterReading, this.meterFields) };
    }
    return this.views;
  }

  process(inputs, outputs) {
    const input = inputs[0];
    const output = outputs[0];
    const length = Math.min(output[0].length, BLOCK);
    const { block } = this.channels();

    // An input that has ended (or is not yet connected) has no channels: the engine still runs, on silence,
    // so that its tails ring out.
    for (let c = 0; c < CHANNELS; c++) {
      const from = input[c] || input[0];
      if (from) block[c].set(from.length > length ? from.subarray(0, length) : from);
      else block[c].fill(0);
    }

    this.exports.tindrel_process(length, this.bpm, true, this.beatAt(this.samplesDone));
    this.samplesDone += length;

    for (let c = 0; c < output.length; c++) {
      const from = block[Math.min(c, CHANNELS - 1)];
      output[c].set(length < from.length ? from.subarray(0, length) : from);
    }

    this.samplesSinceReading += length;
    if (this.samplesSinceReading >= this.readingInterval) {
      this.samplesSinceReading = 0;
      // Taking the meters resets them in the engine; the view reads what the call left there.
      this.exports.tindrel_take_meters();
      const r = this.channels().meters;
      this.port.postMessage(r.slice());
    }
    return true;
  }
}

registerProcessor("tindrel-engine", TindrelEngineProcessor);
