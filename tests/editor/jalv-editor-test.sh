#!/usr/bin/env bash
# Opens the LV2's editor in jalv.gtk3 on a JACK server with the dummy driver, under the X server
# this script is run in, and checks that the host lives on while its window shows the page.
set -euo pipefail
source "$(dirname "$0")/../support/webview-helper.sh"
bundle="$1"; uri="$2"; out="$3"
rm -f "$out/jalv-editor.png"
source "$(dirname "$0")/../support/jack-session.sh"

# jalv quits when its standard input closes, so a FIFO held open keeps it running.
rm -f "$out/jalv-stdin"
mkfifo "$out/jalv-stdin"
sleep 60 >"$out/jalv-stdin" & pids+=($!)
LD_PRELOAD="${YW_HOST_PRELOAD:-}" jalv.gtk3 -n tindrel "$uri" <"$out/jalv-stdin" >"$out/jalv-gtk3.log" 2>&1 & pids+=($!)
jalv_pid=$!

helper=$(find_webview_helper "$jalv_pid")
[ -n "$helper" ] || { echo "the editor started no web view helper"; cat "$out/jalv-gtk3.log"; exit 1; }
colours=$(wait_for_page "$out/jalv-editor.png")

kill -0 "$jalv_pid" 2>/dev/null || { echo "jalv.gtk3 did not survive the editor"; cat "$out/jalv-gtk3.log"; exit 1; }
kill -0 "$helper" 2>/dev/null || { echo "the web view helper died"; exit 1; }

echo "screenshot: $out/jalv-editor.png ($colours colours)"
[ "$colours" -gt 1000 ] || { echo "the window does not show the page"; exit 1; }
if grep -qi "X Error\|BadWindow\|abort" "$out/jalv-gtk3.log"; then
    echo "jalv.gtk3 reported an X error:"; cat "$out/jalv-gtk3.log"; exit 1
fi
echo "jalv.gtk3 shows the page in the LV2's editor"
