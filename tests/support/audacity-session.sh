#!/usr/bin/env bash
# Opens the built LV2 in Audacity for checking by hand what an Audacity user sees: a temporary home for
# Audacity's settings with only the built bundle on the LV2 path, and CLIP imported as a track. Runs until
# Audacity is closed.
#   bash tests/support/audacity-session.sh BUNDLE CLIP.wav OUT_DIR
# Needs a display with a window manager (Xvfb and openbox will do); applying an effect needs no sound card.
# Audacity 3.2 appends a relative "lv2" folder to the LV2 path and crashes at start if the folder it starts in
# holds one, so it starts in the temporary home. It looks for unsaved projects of an earlier crash in its
# temporary folder, which by default every Audacity of the same user shares: the session has its own.
set -euo pipefail

bundle="$(cd "$1" && pwd)"; clip="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"; out="$3"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
home="$out/audacity-home"
rm -rf "$home"
mkdir -p "$home/.config/audacity" "$home/temp" "$home/plugins"
cp -r "$bundle" "$home/plugins/"
cat >"$home/.config/audacity/audacity.cfg" <<CONFIG
[GUI]
ShowSplashScreen=0
[Directories]
TempDir=$home/temp
CONFIG

cd "$home"
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
    LV2_PATH="$home/plugins" exec audacity "$clip" >"$out/audacity.log" 2>&1
