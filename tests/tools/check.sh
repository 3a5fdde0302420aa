# Sourced by the render tool's test scripts: a scratch folder and a named check that counts failures.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi; }

# The number of samples beyond full scale in a 32-bit float WAV (sox would clip them on reading).
samples_beyond_full_scale() {
    local data
    data=$(grep -obUaF data "$1" | head -1 | cut -d: -f1)
    tail -c +$((data + 9)) "$1" | od -An -v -f | awk '{ for (i = 1; i <= NF; i++) if ($i > 1 || $i < -1) n++ } END { print n + 0 }'
}
