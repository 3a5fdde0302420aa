# Sourced by the host tests: a private JACK server on the dummy driver, and the built LV2 bundle as the
# only one the host can find. Expects $bundle and $out; stops everything started here on exit.
#
# JACK keeps one registry of servers for the whole machine in /dev/shm, with room for eight, and a server killed
# before it could sign out keeps its place there for good: a few such runs, ours or anyone's, and no server starts
# any more ("Too many servers already active"). So the script that sources this one runs again in a mount
# namespace of its own with an empty /dev/shm: no earlier run's leftovers can stop its server, and whatever it
# leaves goes with the namespace. Where no namespace can be made, the shared registry is used.
if [ -z "${YW_JACK_PRIVATE_SHM:-}" ]; then
    export YW_JACK_PRIVATE_SHM=1
    namespace=(unshare --mount --propagation private)
    [ "$(id -u)" -eq 0 ] || namespace+=(--map-root-user)
    if "${namespace[@]}" true 2>/dev/null; then
        exec "${namespace[@]}" bash -c 'mount -t tmpfs -o mode=1777 jack-shm /dev/shm && exec bash "$@"' bash "$0" "$@"
    fi
    echo "note: no mount namespace here, so the JACK server registers in the machine's shared /dev/shm"
fi

mkdir -p "$out"
export JACK_DEFAULT_SERVER="yw-test-$$"
export LV2_PATH="$(cd "$(dirname "$bundle")" && pwd)"
export HOME="$out/home"   # no user-installed copy may stand in for the built bundle
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$HOME"

pids=() jackd_pid=""
# Newest first, so the clients go before their server. A process still there after five seconds is killed:
# a host with the sanitizer runtime preloaded can hang in its leak check at exit while JACK's threads stop.
# The server itself gets longer, as it waits for its clients' threads to stop, and signs out of the registry.
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        local pid="${pids[i]}" watchdog grace=5
        [ "$pid" = "$jackd_pid" ] && grace=30
        kill "$pid" 2>/dev/null || continue
        (sleep "$grace"; kill -9 "$pid") >/dev/null 2>&1 & watchdog=$!
        wait "$pid" 2>/dev/null || true
        kill "$watchdog" 2>/dev/null || true
    done
}
trap cleanup EXIT

jackd --no-realtime -d dummy -r 48000 -p 512 >"$out/jackd.log" 2>&1 & pids+=($!)
jackd_pid=$!
started=0
for _ in $(seq 100); do
    kill -0 "$jackd_pid" 2>/dev/null || break
    [ "$(jack_wait -c 2>/dev/null)" = running ] && { started=1; break; }
    sleep 0.1
done
if [ "$started" -eq 0 ]; then
    echo "FAIL: the JACK server did not start; its output:"
    sed 's/^/    /' "$out/jackd.log"
    if grep -q "Too many servers" "$out/jackd.log"; then
        echo "JACK's registry of servers in /dev/shm is full, most likely of servers killed before they signed out."
    fi
    exit 1
fi
