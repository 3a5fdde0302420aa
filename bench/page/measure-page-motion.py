#!/usr/bin/python3
"""Measures what the page's motion costs in WebKitGTK, the engine the editor shows it in.

Opens a page folder's index.html from a file in a WebKitGTK view (980 x 800, software rendering, as in
the editor), where the page runs on its simulated voice, or with --plugin as inside the editor on a
voice's meter events, so the scope, the meter and the running step move all the time. After the page settles, prints the CPU (% of one core, and per frame the page drew)
of this process (which, like the editor's helper, blends WebKit's frames into the window) and of
WebKit's web process over the measured seconds. Run under Xvfb, pinned to one core, the display scale set by GDK_SCALE:

    taskset -c 0 xvfb-run -a -s "-screen 0 1280x1024x24" env GDK_SCALE=2 \\
        /usr/bin/python3 bench/page/measure-page-motion.py [--plugin] build/page 10

The plug-in's parameter ids come from the build's parameters file, beside the page folder.
"""

import json
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

SETTLE_S = 3

# With --plugin the page runs as in the editor: this stands in for the plug-in's side of the bridge (the
# native functions answer nothing, the preferences keep the guide and help closed) and sends a voice's
# meter event every 33 ms, as the editor's timer does.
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
let tick = 0;
setInterval(() => {
  const l = 0.3 * Math.abs(Math.sin(tick * 0.2));
  const reading = { pkL: l, pkR: l, rmsL: l * 0.7, rmsR: l * 0.7, step: Math.floor(tick / 4) % 16, bpm: 124 };
  tick++;
  if (window.__JUCE__.backend) window.__JUCE__.backend.emitByBackend("ywMeter", JSON.stringify(reading));
}, 33);
"""
TICKS_PER_S = os.sysconf("SC_CLK_TCK")


def plugin_bridge(folder):
    """The bridge script, with the slider and toggle ids the editor registers, in host order."""
    with open(os.path.join(os.path.dirname(folder), "parameters.json")) as source:
        parameters = json.load(source)["parameters"]
    sliders = [p["id"] for p in parameters if p["kind"] != "switch"]
    toggles = [p["id"] for p in parameters if p["kind"] == "switch"]
    return PLUGIN_BRIDGE.replace("SLIDER_IDS", json.dumps(sliders)).replace("TOGGLE_IDS", json.dumps(toggles))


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


def main():
    args = [a for a in sys.argv[1:] if a != "--plugin"]
    plugin = "--plugin" in sys.argv
    folder = os.path.abspath(args[0] if args else "build/page")
    seconds = float(args[1]) if len(args) > 1 else 10

    view = WebKit2.WebView()
    if plugin:
        view.get_user_content_manager().add_script(WebKit2.UserScript.new(
            plugin_bridge(folder), WebKit2.UserContentInjectedFrames.TOP_FRAME,
            WebKit2.UserScriptInjectionTime.START, None, None))
    view.get_settings().set_hardware_acceleration_policy(WebKit2.HardwareAccelerationPolicy.NEVER)
    window = Gtk.Window()
    window.set_default_size(980, 800)
    window.add(view)
    window.show_all()

    start = {}

    # The frames the page drew, counted by the page itself; `then` gets the count.
    def frames_drawn(then):
        def done(source, result):
            then(source.evaluate_javascript_finish(result).to_int32())
        view.evaluate_javascript("window.ywStats.framesDrawn", -1, None, None, None, done)

    def begin():
        def started(frames):
            start["frames"] = frames
            start["web"] = {pid: cpu_ticks(pid) for pid in web_processes()}
            start["self"] = cpu_ticks(os.getpid())
            GLib.timeout_add(int(seconds * 1000), finish)
        frames_drawn(started)
        return False

    def finish():
        own_ticks = cpu_ticks(os.getpid()) - start["self"]
        web_ticks = sum(cpu_ticks(pid) - ticks for pid, ticks in start["web"].items())

        def report(frames):
            drawn = frames - start["frames"]
            percent = lambda ticks: 100.0 * ticks / TICKS_PER_S / seconds  # noqa: E731
            per_frame = lambda ticks: 1000.0 * ticks / TICKS_PER_S / max(1, drawn)  # noqa: E731
            # On a loaded machine the page draws fewer frames than it would, so the CPU a frame
            # drawn compares better between runs than the CPU a second.
            print(f"{'plug-in' if plugin else 'browser'}, scale {os.environ.get('GDK_SCALE', '1')}, {seconds:g} s, {drawn / seconds:.1f} frames a second: "
                  f"view process {percent(own_ticks):.1f} % ({per_frame(own_ticks):.2f} ms a frame), "
                  f"web process {percent(web_ticks):.1f} % ({per_frame(web_ticks):.2f} ms a frame), "
                  f"together {percent(own_ticks + web_ticks):.1f} % ({per_frame(own_ticks + web_ticks):.2f} ms a frame)")
            Gtk.main_quit()
        frames_drawn(report)
        return False

    # The page settles for a while once loaded; a loaded machine may take seconds to load it.
    def loaded(_view, event):
        if event == WebKit2.LoadEvent.FINISHED:
            GLib.timeout_add(SETTLE_S * 1000, begin)

    view.connect("load-changed", loaded)
    view.load_uri("file://" + os.path.join(folder, "index.html"))
    Gtk.main()


main()
