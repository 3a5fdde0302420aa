# Sourced by the editor scripts. find_webview_helper PID waits up to 15 s for the web view helper that the
# editor inside process PID spawns, and prints its pid (nothing if none came).
find_webview_helper() {
    local found=""
    for _ in $(seq 150); do
        found=$(pgrep -P "$1" -f ywtindrel-webview | head -1 || true)
        [ -n "$found" ] && break
        sleep 0.1
    done
    echo "$found"
}
