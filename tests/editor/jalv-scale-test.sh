#!/usr/bin/env bash
# The LV2's editor in jalv.gtk3 at the display settings a HiDPI desktop uses, under the X server this script is
# run in (started with -noreset, so an X resource outlives the clients that set it). At every setting the web view's
# window must be the page's own size (measured at 1x) times the scale, inside a host window that holds it whole;
# and with help switched off and on again (Tab to the help button, space) the host's window must shrink and grow
# with the page. Screenshots of each setting go to the output folder.
set -euo pipefail
source "$(dirname "$0")/../support/webview-helper.sh"
source "$(dirname "$0")/../support/display-scales.sh"
bundle="$1"; uri="$2"; out="$3"
source "$(dirname "$0")/../support/jack-session.sh"

# The sizes of jalv's window and of the web view's, as "WxH WxH".
window_sizes() {
    local tree; tree=$(xwininfo -root -tree)
    local host view
    host=$(grep '("jalv.gtk3" "Jalv.gtk3")' <<<"$tree" | grep -v '10x10+\|20x20+' | head -1 | grep -o '[0-9]*x[0-9]*+' | tr -d + || true)
    view=$(webview_window_line <<<"$tree" | grep -o '[0-9]*x[0-9]*+' | tr -d + || true)
    echo "$host $view"
}

settings_file="$XDG_CONFIG_HOME/Yarrowick/YW Tindrel.settings"
mkdir -p "$(dirname "$settings_file")"

# Opens the editor with the environment given, waits for the page, prints "WxH WxH" and leaves jalv running.
open_editor() {
    rm -f "$out/jalv-stdin"; mkfifo "$out/jalv-stdin"
    sleep 60 >"$out/jalv-stdin" & pids+=($!)
    env "$@" jalv.gtk3 -n tindrel "$uri" <"$out/jalv-stdin" >>"$out/jalv-gtk3.log" 2>&1 & pids+=($!)
    jalv_pid=$!
    [ -n "$(find_webview_helper "$jalv_pid")" ] || { echo "the editor started no web view helper"; cat "$out/jalv-gtk3.log"; exit 1; }
    wait_for_page "$out/opening.png" >/dev/null
}

close_editor() {
    kill "$jalv_pid" 2>/dev/null || true
    wait "$jalv_pid" 2>/dev/null || true
}

page_width=980 page_height=""
printf '%-20s %-12s %-12s\n' setting "jalv window" "web view" | tee "$out/jalv-scales.txt"

for row in "${display_settings[@]}"; do
    IFS='|' read -r name environment resources scale <<<"$row"
    write_settings
    set_resources "$resources"
    open_editor "$environment"
    read -r host view <<<"$(settled_sizes)"
    screenshot "$out/jalv-editor-$name.png"
    close_editor
    printf '%-20s %-12s %-12s\n' "$name" "$host" "$view" | tee -a "$out/jalv-scales.txt"

    view_w=${view%x*} view_h=${view#*x} host_w=${host%x*} host_h=${host#*x}
    [ -n "$page_height" ] || page_height=$view_h
    expected_w=$(awk "BEGIN { printf \"%d\", $page_width * $scale + 0.5 }")
    expected_h=$(awk "BEGIN { printf \"%d\", $page_height * $scale + 0.5 }")
    within "$view_w" "$expected_w" 1 || fail "$name: the web view is $view_w wide, not $expected_w"
    within "$view_h" "$expected_h" $(( expected_h / 100 )) || fail "$name: the web view is $view_h high, not $expected_h"
    [ "$host_w" -ge "$view_w" ] && [ "$host_h" -ge "$view_h" ] || fail "$name: jalv's window $host crops the web view $view"
    # jalv's window holds nothing beside the page but its own bars: a GTK host at GDK_SCALE=2 that took the
    # page's size in its own unit would be twice the page.
    within "$host_w" "$view_w" $(( view_w / 100 )) && [ "$(( host_h - view_h ))" -le 60 ] \
        || fail "$name: jalv's window $host is larger than the page $view"
done
set_resources ""

# The window follows the page both ways: help off shrinks it by the help strip, help on grows it back; also in a
# GTK host at GDK_SCALE=2, which is told the sizes in its own unit.
for environment in YW_NONE=1 GDK_SCALE=2; do
    write_settings
    open_editor "$environment"
    read -r host_with_help _ <<<"$(settled_sizes)"
    xdotool mousemove 400 "$(( ${host_with_help#*x} - 20 ))" click 1   # into the footer: the page takes the keys
    sleep 0.5; xdotool key Tab; sleep 0.3; xdotool key space; sleep 1     # the first stop is the help button
    read -r host_without_help view_without_help <<<"$(settled_sizes)"
    xdotool key space; sleep 1
    read -r host_again _ <<<"$(settled_sizes)"
    close_editor
    echo "$environment: help on: $host_with_help, off: $host_without_help (web view $view_without_help), on again: $host_again" | tee -a "$out/jalv-scales.txt"
    [ "${host_without_help#*x}" -lt "$(( ${host_with_help#*x} - 50 ))" ] || fail "$environment: jalv's window did not shrink with help off"
    [ "${view_without_help#*x}" -eq "${host_without_help#*x}" ] || fail "$environment: no empty band under the page: web view $view_without_help in $host_without_help"
    [ "$host_again" = "$host_with_help" ] || fail "$environment: jalv's window did not grow back with help on: $host_again"
done

if grep -qi "X Error\|BadWindow\|abort" "$out/jalv-gtk3.log"; then
    echo "jalv.gtk3 reported an X error:"; cat "$out/jalv-gtk3.log"; failed=1
fi
[ "$failed" -eq 0 ] && echo "jalv.gtk3 shows the whole page at every display scale and follows its height"
exit "$failed"
