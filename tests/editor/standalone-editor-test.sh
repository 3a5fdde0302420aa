#!/usr/bin/env bash
# Starts the Standalone under the X server this script is run in and checks that its window shows the page.
set -euo pipefail
source "$(dirname "$0")/../support/webview-helper.sh"
program="$1"; out="$2"
mkdir -p "$out"
rm -f "$out/standalone.png"
export HOME="$out/home" XDG_CONFIG_HOME="$out/home/.config"
mkdir -p "$HOME"

"$program" >"$out/standalone.log" 2>&1 &
app=$!
trap 'kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true' EXIT

helper=$(find_webview_helper "$app")
[ -n "$helper" ] || { echo "the Standalone started no web view helper"; cat "$out/standalone.log"; exit 1; }
colours=$(wait_for_page "$out/standalone.png")

kill -0 "$app" 2>/dev/null || { echo "the Standalone did not survive its editor"; cat "$out/standalone.log"; exit 1; }
echo "screenshot: $out/standalone.png ($colours colours)"
[ "$colours" -gt 1000 ] || { echo "the window does not show the page"; exit 1; }
echo "the Standalone shows the page"
