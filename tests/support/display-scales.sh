# Sourced by the editor's display-scale scripts. The caller defines window_sizes (printing the host's window and
# the web view's as "WxH WxH") and settings_file (where the editor reads its preferences).

# name | environment | Xft.dpi resource | scale
display_settings=(
    "1x|YW_NONE=1||1"
    "xft-dpi-192|YW_NONE=1|Xft.dpi:	192|2"
    "gdk-scale-2|GDK_SCALE=2||2"
    "gdk-dpi-scale-1.5|GDK_DPI_SCALE=1.5||1.5"
)

# Help on, the guide seen: the page's height with its help strip, the same at every scale.
write_settings() {
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="guideSeen" val="1"/>\n  <VALUE name="help" val="1"/>\n</PROPERTIES>\n' >"$settings_file"
}

# The X resources every new client reads (the server runs with -noreset, so they outlive the clients).
set_resources() {
    if [ -n "$1" ]; then xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$1"
    else xprop -root -remove RESOURCE_MANAGER; fi
}

# Waits until the window sizes have held for two seconds (20 s at most) and prints them.
settled_sizes() {
    local last="" same=0 now
    for _ in $(seq 40); do
        now=$(window_sizes)
        if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; last=$now; fi
        [ "$same" -ge 4 ] && break
        sleep 0.5
    done
    echo "$last"
}

failed=0
fail() { echo "FAIL: $*"; failed=1; }
# Text laid out at another zoom rounds differently, so the page's CSS height may differ by a few pixels (the
# window test reads the page's own height through the bridge); a narrow layout or a crop is far more than 1 %.
within() { local d=$(( $1 - $2 )); [ "${d#-}" -le "$3" ]; }
