#!/usr/bin/env bash
# The host's window follows the page's height both ways under a window manager, as on a desktop: in jalv.gtk3 and
# in the Standalone, switching help off (Tab to the help button, space) must shrink the host's window by the help
# strip, with no empty band under the page, and switching it on again must give the first height back. Runs under
# the X server this script is run in; the sizes go to the output folder.
set -euo pipefail
source "$(dirname "$0")/../support/webview-helper.sh"
source "$(dirname "$0")/../support/display-scales.sh"
bundle="$1"; uri="$2"; standalone="$3"; out="$4"
source "$(dirname "$0")/../support/jack-session.sh"

openbox >"$out/openbox.log" 2>&1 & pids+=($!)
settings_file="$XDG_CONFIG_HOME/Yarrowick/YW Tindrel.settings"
mkdir -p "$(dirname "$settings_file")"

# The sizes of the host's window (the one with the class given) and of the web view's, as "WxH WxH".
host_class=""
window_sizes() {
    local tree host view; tree=$(xwininfo -root -tree)
    host=$(grep "$host_class" <<<"$tree" | grep -v '10x10+\|20x20+' | head -1 | grep -o '[0-9]*x[0-9]*+' | tr -d + || true)
    view=$(webview_window_line <<<"$tree" | grep -o '[0-9]*x[0-9]*+' | tr -d + || true)
    echo "$host $view"
}

# Help off, then on again, with the keyboard in the page (a click into its footer); checks both ways.
switch_help_off_and_on() {
    local name="$1" host_with view_with host_without view_without host_again view_again
    read -r host_with view_with <<<"$(settled_sizes)"
    local view; view=$(xwininfo -root -tree | webview_window_line | awk '{print $1}')
    local geometry; geometry=$(xwininfo -id "$view")
    local x y
    x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$geometry")
    y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$geometry")
    xdotool mousemove "$((x + 400))" "$((y + ${view_with#*x} - 20))" click 1
    sleep 0.5; xdotool key Tab; sleep 0.3; xdotool key space   # the first stop is the help button
    read -r host_without view_without <<<"$(settled_sizes)"
    screenshot "$out/$name-help-off.png"
    xdotool key space
    read -r host_again view_again <<<"$(settled_sizes)"
    echo "$name: help on: $host_with (page $view_with), off: $host_without (page $view_without), on again: $host_again (page $view_again)" | tee -a "$out/sizes.txt"

    local page_shrink=$(( ${view_with#*x} - ${view_without#*x} )) host_shrink=$(( ${host_with#*x} - ${host_without#*x} ))
    [ "$page_shrink" -gt 50 ] || fail "$name: the page did not shrink with help off ($view_with, then $view_without)"
    within "$host_shrink" "$page_shrink" 1 || fail "$name: the window shrank by $host_shrink, the page by $page_shrink: an empty band of $(( page_shrink - host_shrink )) px under the page"
    [ "$host_again" = "$host_with" ] || fail "$name: the window did not grow back with help on: $host_again, not $host_with"
    [ "$view_again" = "$view_with" ] || fail "$name: the page did not grow back with help on: $view_again, not $view_with"
}

: >"$out/sizes.txt"

# jalv quits when its standard input closes, so a FIFO held open keeps it running.
write_settings
rm -f "$out/jalv-stdin"; mkfifo "$out/jalv-stdin"
sleep 120 >"$out/jalv-stdin" & pids+=($!)
jalv.gtk3 -n tindrel "$uri" <"$out/jalv-stdin" >"$out/jalv-gtk3.log" 2>&1 & pids+=($!)
jalv_pid=$!
[ -n "$(find_webview_helper "$jalv_pid")" ] || { echo "the editor started no web view helper"; cat "$out/jalv-gtk3.log"; exit 1; }
wait_for_page "$out/jalv-opening.png" >/dev/null
host_class='("jalv.gtk3" "Jalv.gtk3")'
switch_help_off_and_on jalv.gtk3
kill "$jalv_pid"; wait "$jalv_pid" 2>/dev/null || true

write_settings
"$standalone" >"$out/standalone.log" 2>&1 & pids+=($!)
[ -n "$(find_webview_helper "$!")" ] || { echo "the Standalone started no web view helper"; cat "$out/standalone.log"; exit 1; }
wait_for_page "$out/standalone-opening.png" >/dev/null
host_class='"YW Tindrel": ('
switch_help_off_and_on standalone

if grep -qi "X Error\|BadWindow\|abort" "$out/jalv-gtk3.log"; then
    echo "jalv.gtk3 reported an X error:"; cat "$out/jalv-gtk3.log"; failed=1
fi
[ "$failed" -eq 0 ] && echo "under a window manager the host's window follows the page's height both ways, in jalv.gtk3 and the Standalone"
exit "$failed"
