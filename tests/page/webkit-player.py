#!/usr/bin/python3
"""The page alone playing its engine in WebKitGTK, for tests/page/player.test.mjs.

    xvfb-run -a /usr/bin/python3 tests/page/webkit-player.py PAGE_DIR OPTIONS.json OUT.raw

Opens PAGE_DIR/index.html from its file in a WebKitGTK view, renders the shipped voice through the engine's
worklet with tests/page/worklet-render.js and the options in OPTIONS.json (parameters, bpm), and writes the two
output channels one after the other as 32-bit floats to OUT.raw. Then presses the page's play control, reads the
source tag and the peak readout two seconds later, presses it again and reads the tag. Prints those as JSON.
"""

import base64
import json
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

page_dir, options_file, out_file = sys.argv[1:4]
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "worklet-render.js"), encoding="utf-8") as f:
    RENDER = f.read()
with open(options_file, encoding="utf-8") as f:
    OPTIONS = f.read()

PLAY = """
const text = (id) => document.getElementById(id).textContent;
document.getElementById("listenBtn").click();
await new Promise((r) => setTimeout(r, 2000));
const playing = [text("srcTag"), text("peakRead"), text("listenBtn")];
document.getElementById("listenBtn").click();
return JSON.stringify({ playing, stopped: [text("srcTag"), text("listenBtn")] });
"""

result = {}
window = Gtk.Window()
view = WebKit2.WebView()
window.add(view)
window.set_default_size(980, 800)
settings = view.get_settings()
settings.set_enable_write_console_messages_to_stdout(True)
# The script's click stands in for the user's, which a browser asks for before sound may start.
settings.set_media_playback_requires_user_gesture(False)


def run(script, then):
    view.call_async_javascript_function(script, -1, None, None, None, None, then, None)


def finish(error=None):
    if error:
        result["error"] = str(error)
    Gtk.main_quit()


def played(v, res, _):
    try:
        result.update(json.loads(v.call_async_javascript_function_finish(res).to_string()))
        finish()
    except GLib.Error as e:
        finish(e)


def rendered(v, res, _):
    try:
        value = json.loads(v.call_async_javascript_function_finish(res).to_string())
        with open(out_file, "wb") as out:
            for channel in value["channels"]:
                out.write(base64.b64decode(channel))
        result["seconds"] = value["seconds"]
        run(PLAY, played)
    except GLib.Error as e:
        finish(e)


def loaded(v, event):
    if event == WebKit2.LoadEvent.FINISHED:
        run(f"return JSON.stringify(await ({RENDER})({OPTIONS}));", rendered)


view.connect("load-changed", loaded)
view.load_uri("file://" + os.path.abspath(os.path.join(page_dir, "index.html")))
window.show_all()
GLib.timeout_add_seconds(60, lambda: finish("timed out"))
Gtk.main()
print(json.dumps(result))
