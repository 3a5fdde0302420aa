#!/usr/bin/env bash
# Debian's Ardour, headless (ardour7-lua, Dummy backend), loads a factory preset into the VST3 and into the LV2
# from its own preset lists; then what it shows and what the plug-in holds are read back. A host that hangs
# in the preset load is stopped by the time limit. Ardour runs with its own settings, caches and home under
# the output folder, and finds only the bundles built here.
#   ardour-presets-test.sh <VST3 bundle> <LV2 bundle> <VST3 presets folder> <parameters.json> <presets.json> <output folder>
set -euo pipefail
vst3_bundle="$1"; lv2_bundle="$2"; vst3_presets="$3"; parameters="$4"; presets="$5"; out="$6"
here="$(cd "$(dirname "$0")" && pwd)"
preset="Metralla"   # a filter below the centre and a pattern of its own

rm -rf "$out"
mkdir -p "$out/home/.vst3/presets/Yarrowick" "$out/config/ardour7" "$out/cache"
ln -s "$vst3_presets" "$out/home/.vst3/presets/Yarrowick/YW Tindrel"
export HOME="$out/home" XDG_CONFIG_HOME="$out/config" XDG_CACHE_HOME="$out/cache" LV2_PATH="$(dirname "$lv2_bundle")"

cat > "$out/config/ardour7/config" <<CONFIG
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="use-vst3" value="1"/>
    <Option name="plugin-path-vst3" value="$(dirname "$vst3_bundle")"/>
  </Config>
</Ardour>
CONFIG

# Headless Ardour scans no plug-ins itself: it lists the VST3s its scanner has cached, and trusts a cache only
# if it is newer than the module, to the second.
sleep 1
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q "$vst3_bundle"

# ardour7-lua sometimes crashes while it tears down, so its exit status says nothing: what it printed and saved
# is judged, and only running out of time counts by itself.
status=0
YW_SESSION_DIR="$out/session" YW_PRESET="$preset" timeout 60 ardour7-lua "$here/ardour-presets.lua" >"$out/ardour.log" 2>&1 || status=$?
grep -E "^(VST3|LV2) (loading|loaded)|^session saved|^Error" "$out/ardour.log" || true
if [ "$status" -eq 124 ]; then
    echo "Ardour did not finish within 60 s; the last thing it did:"
    tail -n 3 "$out/ardour.log"
fi

state="$(find "$out/session/plugins" -name state.ttl 2>/dev/null | sort | tail -n 1)"
node "$here/ardour-presets-check.mjs" "$parameters" "$presets" "$preset" "$out/ardour.log" "$state"
