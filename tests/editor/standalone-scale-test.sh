#!/usr/bin/env bash
# The Standalone's editor at the display settings a HiDPI desktop uses, under the X server this script is run in
# (started with -noreset, so an X resource outlives the clients that set it): at every setting the web view's
# window must be the page's own size (measured at 1x) times the scale, inside the Standalone's window. Screenshots
# of each setting go to the output folder.
set -euo pipefail
source "$(dirname "$0")/../support/webview-helper.sh"
source "$(dirname "$0")/../support/display-scales.sh"
program="$1"; out="$2"
mkdir -p "$out"
export HOME="$out/home" XDG_CONFIG_HOME="$out/home/.config"
settings_file="$XDG_CONFIG_HOME/Yarrowick/YW Tindrel.settings"
mkdir -p "$(dirname "$settings_file")"
trap 'xprop -root -remove RESOURCE_MANAGER 2>/dev/null || true' EXIT

# The sizes of the Standalone's window and of the web view's, as "WxH WxH".
window_sizes() {
    local tree host view; tree=$(xwininfo -root -tree)
    host=$(grep '"YW Tindrel": (' <<<"$tree" | grep -v '10x10+\|20x20+' | head -1 | grep -o '[0-9]*x[0-9]*+' | tr -d + || true)
    view=$(webview_window_line <<<"$tree" | grep -o '[0-9]*x[0-9]*+' | tr -d + || true)
    echo "$host $view"
}

page_height=""
printf '%-20s %-12s %-12s\n' setting "window" "web view" | tee "$out/standalone-scales.txt"

for row in "${display_settings[@]}"; do
    IFS='|' read -r name environment resources scale <<<"$row"
    write_settings
    set_resources "$resources"

    env "$environment" "$program" >>"$out/standalone.log" 2>&1 &
    app=$!
    [ -n "$(find_webview_helper "$app")" ] || { echo "the Standalone started no web view helper"; cat "$out/standalone.log"; exit 1; }
    wait_for_page "$out/opening.png" >/dev/null
    read -r host view <<<"$(settled_sizes)"
    screenshot "$out/standalone-$name.png"
    kill "$app"; wait "$app" 2>/dev/null || true
    printf '%-20s %-12s %-12s\n' "$name" "$host" "$view" | tee -a "$out/standalone-scales.txt"

    view_w=${view%x*} view_h=${view#*x} host_w=${host%x*} host_h=${host#*x}
    [ -n "$page_height" ] || page_height=$view_h
    expected_w=$(awk "BEGIN { printf \"%d\", 980 * $scale + 0.5 }")
    expected_h=$(awk "BEGIN { printf \"%d\", $page_height * $scale + 0.5 }")
    within "$view_w" "$expected_w" 1 || fail "$name: the web view is $view_w wide, not $expected_w"
    within "$view_h" "$expected_h" $(( expected_h / 100 )) || fail "$name: the web view is $view_h high, not $expected_h"
    [ "$host_w" -ge "$view_w" ] && [ "$host_h" -ge "$view_h" ] || fail "$name: the window $host crops the web view $view"
done

[ "$failed" -eq 0 ] && echo "the Standalone shows the whole page at every display scale"
exit "$failed"
