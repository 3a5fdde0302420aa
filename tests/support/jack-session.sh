# Sourced by the host tests: a private JACK server on the dummy driver, and the built LV2 bundle as the
# only one the host can find. Expects $bundle and $out; stops everything started here on exit.
mkdir -p "$out"
export JACK_DEFAULT_SERVER="yw-test-$$"
export LV2_PATH="$(cd "$(dirname "$bundle")" && pwd)"
export HOME="$out/home"   # no user-installed copy may stand in for the built bundle
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$HOME"

pids=()
# Newest first, so the clients go before their server. A process still there after five seconds is killed:
# a host with the sanitizer runtime preloaded can hang in its leak check at exit while JACK's threads stop.
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        local pid="${pids[i]}" watchdog
        kill "$pid" 2>/dev/null || continue
        (sleep 5; kill -9 "$pid") >/dev/null 2>&1 & watchdog=$!
        wait "$pid" 2>/dev/null || true
        kill "$watchdog" 2>/dev/null || true
    done
}
trap cleanup EXIT

jackd --no-realtime -d dummy -r 48000 -p 512 >"$out/jackd.log" 2>&1 & pids+=($!)
jack_wait -w -t 10 >/dev/null
