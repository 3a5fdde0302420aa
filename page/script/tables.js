// Fixed tables of the page: rates, knobs, presets, levels, texts, meter constants.

const STEPS = 16;
const CHOP_RATES = ["OFF", "1/4", "1/8", "1/16", "1/32"];
const DELAY_DIVS = ["1/16", "1/8", "1/8D", "1/4", "1/4D"];
const PREF_KEY = "ywTindrel.prefs";
const REDUCED = !!(window.matchMedia && window.matchMedia("(prefers-reduced-motion: reduce)").matches);

// ---- Value texts ----
const pct = (v) => Math.round(v * 100) + "%";
const attackMs = (v) => 0.5 + v * v * 79.5;
const releaseMs = (v) => 2 + v * v * 298;

function fmtHz(f) {
  return (f >= 1000 ? (f / 1000).toFixed(1) + "k" : String(Math.round(f))) + "Hz";
}

function fmtFilter(v) {
  if (Math.abs(v) < 0.03) return "OFF";
  if (v < 0) return "LP " + fmtHz(20000 * Math.pow(200 / 20000, -v));
  return "HP " + fmtHz(20 * Math.pow(4000 / 20, v));
}

function fmtOut(v) {
  const r = Math.round(v * 10) / 10;
  return (r > 0 ? "+" : "") + (r === 0 ? 0 : r).toFixed(1) + " dB";
}

// ---- Knobs ----
const KNOBS = [
  { key: "chop", label: "Chop", min: 0, max: 4, reset: 3, fmt: (v) => CHOP_RATES[Math.round(v)], stepped: true },
  { key: "delay", label: "Delay", min: 0, max: 1, reset: 0.35, fmt: pct, sub: "div" },
  { key: "reverb", label: "Reverb", min: 0, max: 1, reset: 0.25, fmt: pct },
  { key: "filter", label: "Filter", min: -1, max: 1, reset: 0, fmt: fmtFilter, bipolar: true },
  { key: "drive", label: "Drive", min: 0, max: 1, reset: 0.3, fmt: pct },
  { key: "mix", label: "Mix", min: 0, max: 1, reset: 0.6, fmt: pct },
];

const GATE_KNOBS = [
  { key: "depth", label: "Intensidad", min: 0, max: 1, reset: 1, fmt: pct, small: true },
  { key: "attack", label: "Ataque", min: 0, max: 1, reset: 0.1, fmt: (v) => attackMs(v).toFixed(1) + " ms", small: true },
  { key: "release", label: "Release", min: 0, max: 1, reset: 0.25, fmt: (v) => Math.round(releaseMs(v)) + " ms", small: true },
  { key: "swing", label: "Swing", min: 0, max: 1, reset: 0.15, fmt: pct, small: true },
];

const OUT_KNOB = { key: "out", label: "Out", min: -12, max: 6, reset: 0, fmt: fmtOut, small: true };

const ALL_KNOBS = [...KNOBS, ...GATE_KNOBS, OUT_KNOB];

// Page range of every slider relay; the plug-in's ranges are the same and linear.
const RANGES = {};
for (const k of ALL_KNOBS) RANGES[k.key] = [k.min, k.max];
RANGES.div = [0, DELAY_DIVS.length - 1];

// ---- Presets ----
const LEVELS = [
  { id: "suave", name: "Suave", bars: 1 },
  { id: "medio", name: "Medio", bars: 2 },
  { id: "fuerte", name: "Fuerte", bars: 3 },
  { id: "extremo", name: "Extremo", bars: 4 },
];

// name, level, chop, pattern, delay, figure, reverb, filter, drive, mix, depth, attack, release, swing, gate, triplet
const PRESET_TABLE = [
  ["Brisa", "suave", 0, "xx..xx..xx..xx..", .42, 4, .52, -.35, .12, .46, .52, .44, .63, .12, 1, 0],
  ["Terciopelo", "suave", 0, "xxxxxxxxxxxxxxxx", .27, 0, .48, -.3, .12, .49, .5, .3, .48, .2, 1, 0],
  ["Susurro Profundo", "suave", 0, "xxxxxxxxxxxxxxxx", .4, 3, .75, -.55, .1, .5, .5, .3, .6, 0, 0, 0],
  ["Neblina", "suave", 2, "x.x.x.x.x.x.x.x.", .38, 0, .52, 0, .04, .44, .56, .43, .57, 0, 1, 0],
  ["Seda", "suave", 2, "x.xxx.xxx.xx.x..", .31, 3, .66, -.12, .08, .52, .43, .45, .66, .18, 1, 1],
  ["Amanecer", "suave", 2, "xxxxxxx.xxxx.xx.", .34, 3, .51, -.24, .12, .47, .53, .45, .69, .1, 1, 0],
  ["Eco Lejano", "suave", 2, "xx.xx.xx.xx.x.xx", .24, 1, .64, -.13, .02, .49, .5, .43, .69, .2, 1, 0],
  ["Nube", "suave", 2, "xxx.xxx.xxx.x.x.", .34, 4, .58, -.3, .12, .43, .36, .46, .4, .03, 1, 0],
  ["Pluma", "suave", 2, "xx.xx.xx.xx.x.xx", .29, 1, .4, -.05, .07, .45, .55, .45, .57, .18, 1, 0],
  ["Algodón", "suave", 2, "x.xxx.xxx.xx.x..", .43, 0, .48, -.07, .11, .54, .38, .48, .45, .09, 1, 0],
  ["Vapor", "suave", 0, "x.x..x.x.x..x.xx", .43, 2, .34, -.11, .11, .43, .43, .25, .4, .12, 1, 1],
  ["Marea Baja", "suave", 0, "x...x...x...x...", .26, 4, .32, 0, .08, .4, .53, .34, .4, .13, 1, 0],
  ["Hook de Club", "medio", 3, "xx.xx.x.xx.x..x.", .35, 2, .25, .15, .3, .6, 1, .1, .25, .15, 1, 0],
  ["Pasillo Dub", "medio", 1, "x.x.x.x.x.x.x.x.", .7, 4, .6, -.35, .15, .55, .85, .2, .45, .1, 1, 0],
  ["Eco Rolling", "medio", 2, "x.xx.x.xx.xx.x.x", .55, 2, .35, .3, .2, .6, .9, .12, .35, .3, 1, 1],
  ["Groove Diario", "medio", 3, "x.xx.x.xx.xx.x.x", .44, 3, .35, 0, .34, .68, .73, .11, .38, .28, 1, 0],
  ["After", "medio", 3, "xxx.xxx.xxx.x.x.", .43, 3, .4, .14, .23, .54, .6, .12, .43, .06, 1, 1],
  ["Ola", "medio", 3, "xx.xx.x.xx.x..x.", .31, 3, .28, -.08, .18, .57, .63, .24, .36, .25, 1, 0],
  ["Pulso", "medio", 3, "x...x...x...x...", .41, 2, .31, -.17, .16, .64, .74, .11, .38, .09, 1, 0],
  ["Vaivén", "medio", 2, "x.xxx.xxx.xx.x..", .52, 1, .32, .07, .27, .5, .76, .13, .43, .27, 1, 0],
  ["Ritmo Fino", "medio", 3, "x..xx..x.xx.x..x", .4, 3, .33, -.18, .32, .58, .65, .13, .34, .3, 1, 0],
  ["Cortina", "medio", 3, "x.xxx.xxx.xx.x..", .34, 4, .32, .16, .13, .66, .8, .22, .42, .11, 1, 0],
  ["Bounce", "medio", 3, "x..x..x..x..x.x.", .4, 1, .44, .23, .19, .53, .74, .19, .36, .08, 1, 1],
  ["Swing House", "medio", 3, "x...x...x...x...", .44, 4, .27, .11, .24, .52, .67, .24, .28, .22, 1, 0],
  ["Loft", "medio", 3, "x..xx..x.xx.x..x", .46, 0, .33, .13, .17, .67, .67, .15, .3, .07, 1, 0],
  ["Stutter 1/32", "fuerte", 4, "xxxx....xxxx.x.x", .2, 0, .15, 0, .45, .8, 1, .02, .1, 0, 1, 0],
  ["Radio Rota", "fuerte", 3, "x..xx..x.xx.x..x", .3, 0, .2, .6, .7, .7, 1, .05, .15, .2, 1, 0],
  ["Picado", "fuerte", 3, "xxxxxxx.xxxx.xx.", .69, 0, .17, .07, .31, .62, .95, .08, .29, .09, 1, 0],
  ["Martillo", "fuerte", 4, "xxxx....xxxx.x.x", .67, 2, .3, .31, .48, .69, .95, .04, .17, .13, 1, 0],
  ["Ráfaga", "fuerte", 3, "x.......x.x.....", .42, 2, .16, .43, .51, .78, .89, .06, .25, .19, 1, 1],
  ["Golpe Seco", "fuerte", 3, "xxxxxxx.xxxx.xx.", .43, 0, .29, .4, .4, .71, .96, .04, .22, .03, 1, 0],
  ["Túnel", "fuerte", 3, "xxx.xxx.xxx.x.x.", .31, 4, .18, -.12, .42, .68, .97, .09, .25, .05, 1, 0],
  ["Metralla", "fuerte", 4, "x.......x.x.....", .66, 1, .21, -.18, .3, .71, .91, .12, .13, .16, 1, 0],
  ["Sirena", "fuerte", 3, "xxxx....xxxx.x.x", .56, 4, .35, -.14, .4, .7, .96, .04, .27, .16, 1, 0],
  ["Pista Caliente", "fuerte", 3, "xx..xx..xx..xx..", .57, 1, .38, 0, .57, .68, 1, .12, .15, .21, 1, 0],
  ["Peak Time", "fuerte", 3, "xx.x.xx.x.xx.x.x", .44, 3, .29, 0, .44, .76, .94, .05, .23, .04, 1, 1],
  ["Drop", "fuerte", 3, "xxxxxxx.xxxx.xx.", .62, 1, .17, .38, .41, .75, .87, .1, .3, 0, 1, 0],
  ["Láser", "fuerte", 4, "xxx.xxx.xxx.x.x.", .53, 3, .25, -.06, .59, .7, .95, .04, .2, .02, 1, 0],
  ["Trituradora", "extremo", 4, "x.x..x.x.x..x.xx", .54, 4, .36, .33, .62, .97, .96, .01, .04, .08, 1, 0],
  ["Glitch", "extremo", 4, "xx.xx.x.xx.x..x.", .78, 3, .48, .67, .67, .94, .99, .04, .09, .14, 1, 0],
  ["Tormenta", "extremo", 4, "x.xx.x.xx.xx.x.x", .47, 0, .31, -.66, .86, .91, .95, .02, .07, .04, 1, 0],
  ["Descarga", "extremo", 4, "xx..xx..xx..xx..", .46, 2, .29, -.48, .86, .93, .97, .03, .1, .07, 1, 0],
  ["Caos", "extremo", 3, "xx..xx..xx..xx..", .77, 3, .47, .57, .67, .77, 1, .04, .12, .05, 1, 1],
  ["Sierra", "extremo", 3, "x..x..x..x..x.x.", .59, 4, .23, .45, .87, .93, .99, .02, .04, .16, 1, 0],
  ["Apagón", "extremo", 4, "xx.x.xx.x.xx.x.x", .74, 2, .26, -.39, .83, .85, .96, .04, .11, .03, 1, 0],
  ["Robot", "extremo", 3, "x..x..x..x..x.x.", .52, 3, .21, -.33, .74, .82, .97, .01, .12, .05, 1, 0],
  ["Estática", "extremo", 4, "x.......x.x.....", .58, 4, .39, .45, .79, .83, .98, .05, .14, .17, 1, 0],
  ["Granada", "extremo", 4, "x...x...x...x...", .59, 2, .12, .63, .69, .79, .96, .04, .04, .12, 1, 0],
  ["Vórtice", "extremo", 4, "xx.xx.xx.xx.x.xx", .55, 0, .4, .45, .77, .92, 1, .02, .12, .16, 1, 1],
  ["Colapso", "extremo", 4, "xx.x.xx.x.xx.x.x", .44, 1, .32, .45, .55, .77, .97, .01, .08, .12, 1, 0],
];

// The eleven numbers of a preset, in table column order.
const PRESET_NUMBERS = ["chop", "delay", "div", "reverb", "filter", "drive", "mix", "depth", "attack", "release", "swing"];
// The values a loaded preset glides to; the others switch at once.
const TWEENED = ["delay", "reverb", "filter", "drive", "mix", "depth", "attack", "release", "swing"];
const TWEEN_MS = 320;

const PRESETS = PRESET_TABLE.map((row) => {
  const [name, level, chop, p, delay, div, reverb, filter, drive, mix, depth, attack, release, swing, gate, triplet] = row;
  return {
    name, level, p,
    v: { chop, delay, div, reverb, filter, drive, mix, depth, attack, release, swing },
    t: { gate: gate === 1, triplet: triplet === 1 },
  };
});

const DEFAULT_PRESET = PRESETS.findIndex((p) => p.name === "Hook de Club");

const patternFromString = (s) => Array.from(s, (c) => c === "x");

// ---- Visualizer and meter ----
const VIS_LINES = 5;
const HISTORY = 220;
const DELAY_SPREAD = [0.8, 0.9, 1, 1.1, 1.22];
const CHOP_BEATS = [0, 1, 0.5, 0.25, 0.125];
const DB_MARKS = [6, 0, -6, -12, -24, -48];
const RGB = { bone: "244,240,245", fuchsia: "232,121,249" };
