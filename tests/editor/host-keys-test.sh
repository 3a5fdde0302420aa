#!/usr/bin/env bash
# Keys once a click has given the page the focus, under the X server this script is run in, with a window
# manager as on a desktop ("with-wm") or without one ("without-wm"). Keys are typed as a keyboard types them (XTEST, no target window). In jalv.gtk3 the
# keys the page leaves unused must reach jalv (Alt+F and F10 open its File menu, Ctrl+Q quits it, space outside
# a control goes to it), the keys the page uses stay in the page (space on a button, Escape closing the guide),
# and any other Escape hands the focus back to jalv. In the Standalone, its own host, Escape hands the focus to
# its window, and a click takes it back. Clicks into the page while it has the keyboard keep it there (a window
# manager focuses the host's window on every click).
set -euo pipefail
source "$(dirname "$0")/../support/webview-helper.sh"
bundle="$1"; uri="$2"; standalone="$3"; out="$4"; window_manager="$5"
rm -rf "$out"/keys-*.png "$out/home"   # a first session: the first Tab stop opens the guide
source "$(dirname "$0")/../support/jack-session.sh"

if [ "$window_manager" = with-wm ]; then
    openbox >"$out/openbox.log" 2>&1 & pids+=($!)
fi

# jalv quits when its standard input closes, so a FIFO held open keeps it running. Its -n hides the menu bar.
rm -f "$out/jalv-stdin"
mkfifo "$out/jalv-stdin"
sleep 120 >"$out/jalv-stdin" & pids+=($!)
jalv.gtk3 --jack-name tindrel "$uri" <"$out/jalv-stdin" >"$out/jalv-gtk3.log" 2>&1 & pids+=($!)
jalv_pid=$!

helper=$(find_webview_helper "$jalv_pid")
[ -n "$helper" ] || { echo "the editor started no web view helper"; cat "$out/jalv-gtk3.log"; exit 1; }
colours=$(wait_for_page "$out/keys-opening.png")
[ "$colours" -gt 1000 ] || { echo "the window does not show the page"; exit 1; }

failed=0
fail() { echo "FAIL: $*"; failed=1; }

# Who has the keyboard: "page" (the helper's window), else the class of the nearest window at or above the focus
# that has one (the focus may be on an inner window of the host's own, that GTK or JUCE gives it to).
focus_owner() {
    local window client class
    window=$(xdotool getwindowfocus -f 2>/dev/null || echo 0)
    client=$(xdotool getwindowfocus 2>/dev/null || echo 0)
    class=$(xprop -id "$client" WM_CLASS 2>/dev/null | sed -n 's/^WM_CLASS[^=]*= "\([^"]*\)".*/\1/p')
    if xprop -id "$window" WM_CLASS 2>/dev/null | grep -q '"ywtindrel-webview"'; then echo page
    elif [ -n "$class" ]; then echo "$class"
    else echo "window $window"; fi
}

# An open menu adds a window of jalv's to those on screen.
jalv_windows() { xdotool search --onlyvisible --class jalv.gtk3 2>/dev/null | wc -l; }
menu_open() { [ "$(jalv_windows)" -gt "$windows_before" ]; }
menu_closed() { [ "$(jalv_windows)" -eq "$windows_before" ]; }

# Waits up to 10 s for a condition: the page's motion, drawn in software, keeps a small machine busy.
eventually() { for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done; return 1; }
focus_is() { [ "$(focus_owner)" = "$1" ]; }

# A click into the page's footer, where no control is (or at the point given from the page's top left): the page
# takes the keys from then on. The footer moves when the page changes its height, so it is found again each time.
click_page() {
    local view geometry x y h
    view=$(xwininfo -root -tree | webview_window_line | awk '{print $1}')
    geometry=$(xwininfo -id "$view")
    x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$geometry")
    y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$geometry")
    h=$(awk '/Height:/ {print $2}' <<<"$geometry")
    xdotool mousemove "$((x + ${2:-400}))" "$((y + ${3:-h - 20}))" click 1
    eventually focus_is page || fail "$1: a click into the page did not give it the focus (it is with $(focus_owner))"
}

# Clicks while the page has the keyboard keep it there: into the Reverb knob twice, then into the footer. Each is
# checked after the page has had time to lose it.
clicks_keep_the_keys() {
    local where
    for where in "406 568" "406 568" ""; do
        click_page "$1" $where
        sleep 0.5
        focus_is page || fail "$1: a click while the page had the keyboard gave it to $(focus_owner)"
    done
}

windows_before=$(jalv_windows)

clicks_keep_the_keys "clicks into the page"

click_page "Escape"
xdotool key Escape
eventually focus_is jalv.gtk3 || fail "Escape left the focus with $(focus_owner), not jalv's window"

# The page uses a space on a button (this one opens the guide) and an Escape that closes the guide: both stay in
# the page; the next Escape hands the focus back.
click_page "the page's own keys"
xdotool key Tab; sleep 0.3; xdotool key space; sleep 1
screenshot "$out/keys-guide.png"
focus_is page || fail "a space on a button of the page took the focus to $(focus_owner)"
xdotool key Escape; sleep 1
focus_is page || fail "the Escape that closes the guide took the focus to $(focus_owner)"
xdotool key Escape
eventually focus_is jalv.gtk3 || fail "Escape with the guide closed left the focus with $(focus_owner), not jalv's window"

for keys in alt+f F10; do
    click_page "$keys"
    xdotool key "$keys"
    if eventually menu_open; then
        screenshot "$out/keys-menu-$keys.png"
        xdotool key Escape
        eventually menu_closed || fail "$keys: jalv's menu did not close on Escape"
    else
        fail "$keys did not open jalv's File menu"
    fi
done

click_page "space"
xdotool key space
eventually focus_is jalv.gtk3 || fail "a space outside the page's controls stayed with $(focus_owner)"

click_page "Ctrl+Q"
lines_before_quit=$(wc -l <"$out/jalv-gtk3.log")
xdotool key ctrl+q
for _ in $(seq 50); do kill -0 "$jalv_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$jalv_pid" 2>/dev/null; then fail "Ctrl+Q did not quit jalv.gtk3"; else echo "Ctrl+Q quit jalv.gtk3"; fi

# While jalv quits, a key let go over the page (here Ctrl, after Q) reaches suil's wrapper, which passes it on to
# the plug-in's window that jalv has just destroyed: jalv's own BadWindow on X_SendEvent (request 25). Any other
# error after the quit, and any error before it, is a fault. GDK reports each X error in one multi-line warning
# whose "(Details: ...)" line names the request, so the errors are told apart by that line alone.
quit_errors=$(tail -n +"$((lines_before_quit + 1))" "$out/jalv-gtk3.log" \
              | grep -i "request_code\|X Error of failed request\|abort" | grep -v "error_code 3 request_code 25 (core protocol)" || true)
if head -n "$lines_before_quit" "$out/jalv-gtk3.log" | grep -qi "X Window System error\|X Error\|BadWindow\|abort" || [ -n "$quit_errors" ]; then
    echo "jalv.gtk3 reported an X error:"; cat "$out/jalv-gtk3.log"; failed=1
fi

# The Standalone: its own window takes the focus back, and JUCE gives it to the page again on the next click.
"$standalone" >"$out/standalone.log" 2>&1 & pids+=($!)
[ -n "$(find_webview_helper "$!")" ] || { echo "the Standalone started no web view helper"; cat "$out/standalone.log"; exit 1; }
wait_for_page "$out/keys-standalone.png" >/dev/null
clicks_keep_the_keys "clicks into the Standalone's page"
for round in first second; do
    click_page "the Standalone, $round time"
    xdotool key Escape
    eventually focus_is "YW Tindrel" || fail "in the Standalone, Escape left the focus with $(focus_owner), not its window"
done

[ "$failed" -eq 0 ] && echo "$window_manager: clicks give the page the keyboard and keep it there; with the page focused, jalv.gtk3 gets the keys the page leaves unused, and Escape hands the focus to the host"
exit "$failed"
