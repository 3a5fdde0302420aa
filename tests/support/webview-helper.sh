# Sourced by the editor scripts. find_webview_helper PID waits up to 15 s for the web view helper that the
# editor inside process PID spawns, and prints its pid (nothing if none came).
find_webview_helper() {
    local found=""
    for _ in $(seq 150); do
        found=$(pgrep -P "$1" -f ywtindrel-webview | head -1 || true)
        [ -n "$found" ] && break
        sleep 0.1
    done
    echo "$found"
}

# screenshot FILE saves the whole screen as a PNG, read in one request on the root window, so a window that opens,
# resizes or closes meanwhile cannot break it. (xwd -root lists the windows of another visual, GTK's and WebKit's
# 32-bit ones, and then reads each of them on its own: one that changed in between fails the grab with BadMatch or
# BadDrawable.) Outside the scale under test: the screen's own pixels.
screenshot() {
    GDK_SCALE=1 GDK_DPI_SCALE=1 /usr/bin/python3 -c '
import sys, gi
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk
root = Gdk.get_default_root_window()
Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height()).savev(sys.argv[1], "png", [], [])
' "$1"
}

# wait_for_page FILE waits up to 30 s for the screen to show the page, leaves the last screenshot in FILE and
# prints its colour count. A bare panel has a handful of colours; the page, with its knobs, glow and text, has
# thousands.
wait_for_page() {
    local colours=0
    for _ in $(seq 60); do
        screenshot "$1"
        colours=$(/usr/bin/convert "$1" -format %k info:)
        [ "$colours" -gt 1000 ] && break
        sleep 0.5
    done
    echo "$colours"
}

# webview_window_line reads `xwininfo -root -tree` on its input and prints the line of the helper's window that
# shows the page (its small 10×10 and 20×20 windows show nothing).
webview_window_line() {
    grep '("ywtindrel-webview" "Ywtindrel-webview")' | grep -v '10x10+\|20x20+' | head -1
}
