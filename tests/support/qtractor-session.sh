#!/usr/bin/env bash
# Opens the built LV2 in Qtractor for checking by hand what a Qtractor user sees: a private JACK server on the
# dummy driver, a temporary home for Qtractor's settings, and a session of one audio track that plays CLIP
# through the plug-in at 120 bpm, 4/4, from the start. Runs until Qtractor is closed.
#   bash tests/support/qtractor-session.sh BUNDLE PLUGIN_URI CLIP.wav OUT_DIR     (CLIP: a 48 kHz WAV)
# Needs a display with a window manager (Xvfb and openbox will do). Qtractor's MIDI engine belongs to its
# session and will not start without the ALSA sequencer; on a machine without one, fake-alsa-sequencer.c
# stands in for it (MIDI then sees no devices).
# Sourced by a test after jack-session.sh, it gives open_in_qtractor, which starts Qtractor and returns; given a
# state of the plug-in (the text LV2 hosts store for it), the session holds that, as a session saved and
# reopened does.

open_in_qtractor() {
    local uri="$1" clip="$2" state="${3:-}" here preload="" configs=""
    here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
    if [ ! -e /dev/snd/seq ]; then
        cc -shared -fPIC -O2 -o "$out/fake-alsa-sequencer.so" "$here/fake-alsa-sequencer.c"
        preload="$out/fake-alsa-sequencer.so"
    fi

    cp "$clip" "$out/clip.wav"
    if [ -n "$state" ]; then
        configs="<configs><config key=\"$uri:StateString\" type=\"http://lv2plug.in/ns/ext/atom#String\">$state</config></configs>"
    fi
    cat >"$out/check.qtr" <<SESSION
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE qtractorSession>
<session version="Qtractor 0.9.31" name="check">
 <properties>
  <sample-rate>48000</sample-rate>
  <tempo>120</tempo>
  <ticks-per-beat>960</ticks-per-beat>
  <beats-per-bar>4</beats-per-bar>
  <beat-divisor>2</beat-divisor>
 </properties>
 <devices>
  <audio-engine>
   <audio-bus name="Master" mode="duplex">
    <channels>2</channels>
    <auto-connect>true</auto-connect>
   </audio-bus>
  </audio-engine>
 </devices>
 <tracks>
  <track name="Voz" type="audio">
   <properties>
    <input-bus>Master</input-bus>
    <output-bus>Master</output-bus>
   </properties>
   <clips>
    <clip name="clip">
     <properties>
      <start>0</start>
      <offset>0</offset>
      <length>$(soxi -s "$out/clip.wav")</length>
     </properties>
     <audio-clip>
      <filename>clip.wav</filename>
     </audio-clip>
    </clip>
   </clips>
   <plugins>
    <plugin type="LV2">
     <filename>$uri</filename>
     <index>0</index>
     <activated>true</activated>
     $configs
    </plugin>
   </plugins>
  </track>
 </tracks>
</session>
SESSION

    (cd "$out" && LD_PRELOAD="$preload" exec qtractor "$out/check.qtr") >"$out/qtractor.log" 2>&1 & pids+=($!)
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    bundle="$1"; out="$4"
    source "$(dirname "$0")/jack-session.sh"
    open_in_qtractor "$2" "$3"
    echo "Qtractor runs on JACK server $JACK_DEFAULT_SERVER. To record what it plays:"
    echo "  JACK_DEFAULT_SERVER=$JACK_DEFAULT_SERVER jack_rec -f OUT.wav -d 9 Qtractor:Master/out_1 Qtractor:Master/out_2"
    wait "${pids[-1]}" || true
fi
