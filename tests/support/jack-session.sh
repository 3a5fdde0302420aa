# Sourced by the host tests: a private JACK server on the dummy driver, and the built LV2 bundle as the
# only one the host can find. Expects $bundle and $out; stops everything started here on exit.
mkdir -p "$out"
export JACK_DEFAULT_SERVER="yw-test-$$"
export LV2_PATH="$(cd "$(dirname "$bundle")" && pwd)"
export HOME="$out/home"   # no user-installed copy may stand in for the built bundle
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$HOME"

pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null || true; }
trap cleanup EXIT

jackd --no-realtime -d dummy -r 48000 -p 512 >"$out/jackd.log" 2>&1 & pids+=($!)
jack_wait -w -t 10 >/dev/null
