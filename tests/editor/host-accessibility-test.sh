#!/usr/bin/env bash
# A screen reader's view of the editor in jalv.gtk3, under the X server and the D-Bus session this script is run
# in (the accessibility bus starts on the session's demand): the page's Mix slider must be reachable from the
# desktop through jalv's own tree, with its name and value, and the way up from it must lead back to the desktop.
set -euo pipefail
source "$(dirname "$0")/../support/webview-helper.sh"
bundle="$1"; uri="$2"; out="$3"
source "$(dirname "$0")/../support/jack-session.sh"

# jalv quits when its standard input closes, so a FIFO held open keeps it running.
rm -f "$out/jalv-stdin"; mkfifo "$out/jalv-stdin"
sleep 120 >"$out/jalv-stdin" & pids+=($!)
jalv.gtk3 -n tindrel "$uri" <"$out/jalv-stdin" >"$out/jalv-gtk3.log" 2>&1 & pids+=($!)
jalv_pid=$!
[ -n "$(find_webview_helper "$jalv_pid")" ] || { echo "the editor started no web view helper"; cat "$out/jalv-gtk3.log"; exit 1; }
[ "$(wait_for_page "$out/jalv-editor.png")" -gt 1000 ] || { echo "the window does not show the page"; exit 1; }

# The page's tree fills in while it loads: asked again until the slider is there (30 s at most).
for _ in $(seq 30); do
    /usr/bin/python3 "$(dirname "$0")/accessible-tree.py" MIX >"$out/tree.txt" 2>&1 && break
    sleep 1
done
cat "$out/tree.txt"
! grep -q FAIL "$out/tree.txt"
