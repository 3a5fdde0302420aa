#!/usr/bin/python3
"""Measures what the page's motion costs in WebKitGTK, against the floor of what WebKit costs at all.

In one run, at display scales 1 and 2, each case in a WebKitGTK view of its own set up as the editor's
helper sets its views (software rendering without the DMA-BUF renderer, an ephemeral web context, the
page served from the same custom scheme, the page's background colour, a 980 x 800 window), with this
process sending the meter event every 33 ms through the same script call the helper makes:

- blank: a blank page that receives the 30 meter events a second and draws nothing (the blank floor);
- lines: an 887 x 230 canvas, the size of the page's scope, drawing five plain lines on every event
  (the canvas floor);
- page at rest: the page in silence, the events sent only when the step moves or once a second, as the
  editor sends them with the transport stopped;
- page with a voice: the page on a voice's readings, 30 a second.

Then, with --lv2 BUNDLE URI, the editor in a host (bench/editor/measure-editor-cpu.sh: jalv.gtk3 on JACK's
dummy driver), visible and with the host's window hidden, in silence and with the clicks rolling.

Prints the CPU (% of one core) of each case: this process (which, like the helper, blends WebKit's
frames into its window) plus WebKit's web process, and the frames drawn a second; then each page's figure
over its floor. Run it under Xvfb on a screen large enough for scale 2, pinned to one core:

    taskset -c 0 xvfb-run -a -s "-screen 0 2200x1800x24" /usr/bin/python3 bench/page/measure-page-motion.py \\
        build/page 10 --lv2 "build/YWTindrel_artefacts/Release/LV2/YW Tindrel.lv2" https://yarrowick.example/plugins/yw-tindrel

The plug-in's parameter ids come from the build's parameters file, beside the page folder. One case alone:
`--case NAME` (blank, lines, page-rest, page-voice) prints its figures as one line of JSON, at the scale
GDK_SCALE gives. A screenshot of each case, taken as its measuring ends, goes to test-output/measure-page/.
"""

import json
import math
import os
import re
import subprocess
import sys

SETTLE_S = 3
CASES = ["blank", "lines", "page-rest", "page-voice"]
SCALES = [1, 2]
METER_PERIOD_MS = 33
# At rest the chop runs on its own clock: sixteenths at 124 bpm.
REST_STEP_MS = 60000 / 124 / 4
BACKGROUND = "#0D0B12"  # the editor's panel colour, which it gives the helper
SCHEME_ROOT = "juce://juce.backend"
HERE = os.path.dirname(os.path.abspath(__file__))
SHOTS = os.path.join(HERE, "..", "..", "test-output", "measure-page")
EDITOR_SCRIPT = os.path.join(HERE, "..", "editor", "measure-editor-cpu.sh")

# The page inside the plug-in: this stands in for the editor's side of the bridge (the native functions
# answer nothing, the preferences keep the guide and help closed); the readings come from outside.
PLUGIN_BRIDGE = """
window.__JUCE__ = {
  initialisationData: {
    __juce__platform: ["linux"], __juce__functions: ["ywResize", "ywGetPrefs", "ywSetPref"],
    __juce__registeredGlobalEventIds: [], __juce__sliders: SLIDER_IDS, __juce__toggles: TOGGLE_IDS, __juce__comboBoxes: [],
  },
  postMessage(text) {
    const msg = JSON.parse(text);
    if (msg.eventId !== "__juce__invoke") return;
    const result = msg.payload.name === "ywGetPrefs" ? { guideSeen: true, help: false } : null;
    setTimeout(() => window.__JUCE__.backend.emitByBackend("__juce__complete",
      JSON.stringify({ promiseId: msg.payload.resultId, result })), 0);
  },
};
"""

# The floors: a backend that takes the event as the page's library does (parsing its text), and for the
# lines a canvas drawn once per event in the next animation frame, cleared whole and stroked five times.
FLOOR_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><style>
html, body { margin: 0; background: BACKGROUND; }
canvas { display: block; width: 887px; height: 230px; margin: 60px 0 0 18px; }
</style></head><body>CANVAS<script>
window.ywStats = { framesDrawn: 0 };
const canvas = document.querySelector("canvas");
const ctx = canvas && canvas.getContext("2d");
const W = 887, H = 230, dpr = Math.min(2, window.devicePixelRatio || 1);
let reading = null, pending = false;
if (canvas) { canvas.width = W * dpr; canvas.height = H * dpr; }
function draw(t) {
  pending = false;
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  ctx.clearRect(0, 0, W, H);
  ctx.lineWidth = 2;
  for (let line = 0; line < 5; line++) {
    ctx.strokeStyle = line === 0 ? "rgb(244,240,245)" : "rgb(232,121,249)";
    ctx.beginPath();
    for (let x = 0; x <= W; x += 3) {
      const y = H / 2 + (line - 2) * 12 + Math.sin(x / W * 13.8 + t * 0.003) * (20 + 200 * reading.rmsL);
      if (x === 0) ctx.moveTo(x, y); else ctx.lineTo(x, y);
    }
    ctx.stroke();
  }
  window.ywStats.framesDrawn++;
}
window.__JUCE__ = { backend: { emitByBackend(id, text) {
  reading = JSON.parse(text);
  if (ctx && !pending) { pending = true; requestAnimationFrame(draw); }
} } };
</script></body></html>
"""


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def web_processes():
    """WebKit's web processes, children of this one."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                text = stat.read()
        except OSError:
            continue
        name = text[text.index("(") + 1:text.rindex(")")]
        parent = int(text.rsplit(")", 1)[1].split()[1])
        if parent == os.getpid() and name.startswith("WebKitWebProces"):
            found.append(int(entry))
    return found


def plugin_bridge(folder):
    """The bridge script, with the slider and toggle ids the editor registers, in host order."""
    with open(os.path.join(os.path.dirname(folder), "parameters.json")) as source:
        parameters = json.load(source)["parameters"]
    sliders = [p["id"] for p in parameters if p["kind"] != "switch"]
    toggles = [p["id"] for p in parameters if p["kind"] == "switch"]
    return PLUGIN_BRIDGE.replace("SLIDER_IDS", json.dumps(sliders)).replace("TOGGLE_IDS", json.dumps(toggles))


def readings(case):
    """The meter readings to send, one per 33 ms tick: None where the editor would send nothing."""
    tick = 0
    last = None
    while True:
        if case == "page-rest":
            reading = {"pkL": 0, "pkR": 0, "rmsL": 0, "rmsR": 0,
                       "step": int(tick * METER_PERIOD_MS / REST_STEP_MS) % 16, "bpm": 124}
            # The editor sends a reading that changed, and a reminder once a second.
            due = reading != last or tick % 30 == 0
        else:
            level = 0.3 * abs(math.sin(tick * 0.2))
            reading = {"pkL": level, "pkR": level, "rmsL": level * 0.7, "rmsR": level * 0.7,
                       "step": (tick // 4) % 16, "bpm": 124}
            due = True
        last = reading
        tick += 1
        yield reading if due else None


def run_case(case, folder, seconds):
    """Shows one case in a view set up as the helper's, and returns its figures."""
    # As the helper does before GTK starts: software rendering costs about half as much without it.
    os.environ["WEBKIT_DISABLE_DMABUF_RENDERER"] = "1"
    import gi
    gi.require_version("Gtk", "3.0")
    gi.require_version("Gdk", "3.0")
    gi.require_version("WebKit2", "4.1")
    from gi.repository import Gdk, Gio, GLib, Gtk, WebKit2

    on_page = case.startswith("page")
    floor_page = (FLOOR_PAGE.replace("BACKGROUND", BACKGROUND)
                  .replace("CANVAS", "<canvas></canvas>" if case == "lines" else ""))

    def serve(request):
        path = request.get_uri()[len(SCHEME_ROOT):].split("?")[0].lstrip("/") or "index.html"
        if on_page:
            try:
                with open(os.path.join(folder, path), "rb") as source:
                    body = source.read()
            except OSError:
                request.finish_error(GLib.Error.new_literal(Gio.io_error_quark(), "not found", Gio.IOErrorEnum.NOT_FOUND))
                return
        else:
            body = floor_page.encode()
        mime = {"html": "text/html", "js": "text/javascript", "ttf": "font/ttf"}.get(path.rsplit(".", 1)[-1], "application/octet-stream")
        request.finish(Gio.MemoryInputStream.new_from_bytes(GLib.Bytes.new(body)), len(body), mime)

    context = WebKit2.WebContext.new_ephemeral()
    context.register_uri_scheme("juce", serve)
    scripts = WebKit2.UserContentManager()
    if on_page:
        scripts.add_script(WebKit2.UserScript.new(
            plugin_bridge(folder), WebKit2.UserContentInjectedFrames.TOP_FRAME,
            WebKit2.UserScriptInjectionTime.START, None, None))
    view = WebKit2.WebView(web_context=context, user_content_manager=scripts)
    background = Gdk.RGBA()
    background.parse(BACKGROUND)
    view.set_background_color(background)
    window = Gtk.Window()
    window.set_default_size(980, 800)
    window.add(view)
    window.show_all()

    feed = readings(case)

    # The helper's call for every meter event, guarded until the page's library has set up its backend.
    def send_meter():
        reading = next(feed)
        if reading is not None:
            text = json.dumps(json.dumps(reading))
            view.evaluate_javascript(
                f"window.__JUCE__ && window.__JUCE__.backend && window.__JUCE__.backend.emitByBackend('ywMeter', {text})",
                -1, None, None, None, None)
        return True

    start = {}
    figures = {}

    def frames_drawn(then):
        def done(source, result):
            then(source.evaluate_javascript_finish(result).to_int32())
        view.evaluate_javascript("window.ywStats ? window.ywStats.framesDrawn : 0", -1, None, None, None, done)

    def begin():
        def started(frames):
            start["frames"] = frames
            start["web"] = {pid: cpu_ticks(pid) for pid in web_processes()}
            start["self"] = cpu_ticks(os.getpid())
            GLib.timeout_add(int(seconds * 1000), finish)
        frames_drawn(started)
        return False

    def finish():
        own = cpu_ticks(os.getpid()) - start["self"]
        web = sum(cpu_ticks(pid) - ticks for pid, ticks in start["web"].items())
        screenshot(window, f"{case}-scale{os.environ.get('GDK_SCALE', '1')}.png")

        def report(frames):
            hz = os.sysconf("SC_CLK_TCK")
            figures.update(view=100.0 * own / hz / seconds, web=100.0 * web / hz / seconds,
                           frames=(frames - start["frames"]) / seconds)
            Gtk.main_quit()
        frames_drawn(report)
        return False

    def loaded(_view, event):
        if event == WebKit2.LoadEvent.FINISHED:
            GLib.timeout_add(METER_PERIOD_MS, send_meter)
            GLib.timeout_add(SETTLE_S * 1000, begin)

    view.connect("load-changed", loaded)
    view.load_uri(SCHEME_ROOT + "/")
    Gtk.main()
    return figures


def screenshot(window, name):
    """The window as the screen shows it, to compare the page's look before and after a change."""
    os.makedirs(SHOTS, exist_ok=True)
    x, y = window.get_window().get_origin()[1:]
    scale = window.get_scale_factor()
    width, height = window.get_size()
    crop = f"{width * scale}x{height * scale}+{x * scale}+{y * scale}"
    subprocess.run(f"xwd -root -silent | /usr/bin/convert xwd:- -crop {crop} +repage '{os.path.join(SHOTS, name)}'",
                   shell=True, check=False)


def measure_editor(bundle, uri, seconds):
    """The editor in jalv.gtk3, visible and hidden by the host: {state: CPU % of its helper and WebKit}."""
    output = subprocess.run(["bash", EDITOR_SCRIPT, bundle, uri, str(seconds)], check=True,
                            capture_output=True, text=True).stdout
    figures = {}
    state = None
    for line in output.splitlines():
        if line.startswith("== "):
            state = line[3:].rsplit(",", 1)[0]
        found = re.match(r"web view, all processes\s+([\d.]+)", line)
        if found and state:
            figures[state] = float(found.group(1))
    return figures


def main():
    args = sys.argv[1:]
    lv2 = None
    if "--lv2" in args:
        at = args.index("--lv2")
        lv2 = args[at + 1:at + 3]
        del args[at:at + 3]
    case = None
    if "--case" in args:
        at = args.index("--case")
        case = args[at + 1]
        del args[at:at + 2]
    folder = os.path.abspath(args[0] if args else "build/page")
    seconds = float(args[1]) if len(args) > 1 else 10

    if case:
        print(json.dumps(run_case(case, folder, seconds)))
        return

    if len(os.sched_getaffinity(0)) != 1:
        print("not pinned to one core: run it under `taskset -c 0`, or the ratios mean little", file=sys.stderr)

    results = {}
    for scale in SCALES:
        for name in CASES:
            child = subprocess.run([sys.executable, __file__, folder, str(seconds), "--case", name], check=True,
                                   capture_output=True, text=True, env=dict(os.environ, GDK_SCALE=str(scale)))
            figures = json.loads(child.stdout.strip().splitlines()[-1])
            results[(name, scale)] = figures
            total = figures["view"] + figures["web"]
            print(f"scale {scale}, {name:<10}: {figures['view']:5.1f} + {figures['web']:5.1f} = {total:5.1f} % "
                  f"(view process + web process), {figures['frames']:4.1f} frames a second", flush=True)

    total = lambda name, scale: results[(name, scale)]["view"] + results[(name, scale)]["web"]  # noqa: E731
    print("\npage / floor, the same run:")
    for scale in SCALES:
        print(f"scale {scale}: with a voice / lines floor {total('page-voice', scale) / total('lines', scale):.2f}, "
              f"at rest / blank floor {total('page-rest', scale) / total('blank', scale):.2f}")

    if lv2:
        print("\nthe editor in jalv.gtk3, helper + WebKit's processes (CPU %), and over the blank floor at scale 1:")
        for state, percent in measure_editor(lv2[0], lv2[1], seconds).items():
            print(f"{state:<62}: {percent:5.1f} %  ({percent / total('blank', 1):.2f} x blank floor)")


main()
