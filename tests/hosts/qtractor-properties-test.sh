#!/usr/bin/env bash
# Qtractor's own controls of the LV2 (its Properties window of the plug-in) follow the values the plug-in holds
# after changes made on the plug-in's side: a reopened session whose plug-in holds one preset's state, another
# preset chosen from the window's own preset list, then a step switched on in the page. The window is read as a
# screen reader reads it.
# Qtractor runs a track's plug-ins only while its transport plays, and an LV2 can tell its host something only
# while it runs: with the transport stopped the window keeps what it showed (0 for all in a reopened session).
#   qtractor-properties-test.sh <LV2 bundle> <plug-in URI> <parameters.json> <presets.json> <output folder>
# Run under an X server and a D-Bus session of its own.
set -euo pipefail
bundle="$1"; uri="$2"; parameters="$3"; presets="$4"; out="$5"
here="$(cd "$(dirname "$0")" && pwd)"
reopened="Metralla"; chosen="Bounce"   # far apart, and far from the defaults (a name typed as plain ASCII)
rm -rf "$out"
source "$here/../support/jack-session.sh"
source "$here/../support/qtractor-session.sh"
source "$here/../support/webview-helper.sh"   # for webview_window_line
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

# The state a host stores for the plug-in holding the preset is the one the bundle's preset itself holds.
state="$(awk -v label="rdfs:label \"$reopened\" ;" 'index($0, label) { found = 1 }
                                                   found && /StateString>/ { split($0, q, "\""); print q[2]; exit }' \
         "$bundle/factory-presets.ttl")"
[ -n "$state" ] || { echo "the bundle has no preset $reopened"; exit 1; }
sox -n -r 48000 -c 2 -b 16 "$out/noise.wav" synth 30 pinknoise vol 0.3
open_in_qtractor "$uri" "$out/noise.wav" "$state"

for _ in $(seq 300); do
    xdotool search --name "check.qtr" >/dev/null 2>&1 && break
    sleep 0.1
done
xdotool search --name "check.qtr" >/dev/null 2>&1 || { echo "Qtractor did not open the session"; cat "$out/qtractor.log"; exit 1; }

form() { /usr/bin/python3 "$here/qtractor-form.py" "$@"; }
# Qtractor's accessible tree fills in once its window is up.
for _ in $(seq 20); do
    form open >"$out/open.txt" 2>&1 && break
    sleep 0.5
done
cat "$out/open.txt"
grep -q FAIL "$out/open.txt" && exit 1
# Not judged: with the transport stopped Qtractor does not run the plug-in, which has had no chance to tell it
# anything yet.
form read >"$out/stopped.txt"
echo "before the transport plays, $(awk -F '\t' '$2 + 0 > 0.002 || $2 + 0 < -0.002' "$out/stopped.txt" | wc -l) of" \
     "$(wc -l <"$out/stopped.txt") parameters show a value other than 0"

# Once the transport plays, each change reaches the window within a few of Qtractor's idle rounds: it is read
# again until it shows the plug-in's values, 25 times at most.
shows_preset() {
    local name="$1" reading="$2"; shift 2
    for _ in $(seq 25); do
        form read >"$reading"
        node "$here/qtractor-properties-check.mjs" "$parameters" "$presets" "$name" "$reading" "$@" >"$reading.check" && break
        sleep 0.2
    done
    cat "$reading.check"
    ! grep -q "^  " "$reading.check"
}
printf 'play\nquit\n' | jack_transport >/dev/null 2>&1
status=0
shows_preset "$reopened" "$out/reopened.txt" || status=1
form preset "$chosen"
shows_preset "$chosen" "$out/chosen.txt" || status=1

# The page's second step, off in that preset, switched on by a click. Without a window manager the editor's
# window opens at the screen's corner, the page filling it at scale 1.
form edit
# The web view's own window shows the page once it has thousands of colours (see wait_for_page).
page="" shown=0
for _ in $(seq 60); do
    page="$(xwininfo -root -tree | webview_window_line || true)"
    colours="$(xwd -id "$(awk '{ print $1 }' <<<"$page")" -silent 2>/dev/null | /usr/bin/convert xwd:- -format %k info: 2>/dev/null || true)"
    [ -n "$page" ] && [ "${colours:-0}" -gt 1000 ] && { shown=1; break; }
    sleep 0.5
done
[ "$shown" -eq 1 ] || { echo "the editor does not show the page"; exit 1; }
read -r x y < <(sed -E 's/.* \+(-?[0-9]+)\+(-?[0-9]+)$/\1 \2/' <<<"$page")
xwd -root -silent | /usr/bin/convert xwd:- "$out/editor.png"
xdotool mousemove $((x + 94)) $((y + 341)) click 1
# Then the editor's window is taken off the screen, so that reading the Properties window clicks nothing of it.
size="$(awk '{ print $(NF - 1) }' <<<"$page")"; size="${size%%+*}"
for window in $(xdotool search --name "^YW Tindrel - Voz"); do
    if xwininfo -id "$window" | grep -q -- "-geometry ${size}+"; then xdotool windowunmap "$window"; fi
done
shows_preset "$chosen" "$out/page.txt" step1=1 || status=1
printf 'stop\nquit\n' | jack_transport >/dev/null 2>&1
exit "$status"
