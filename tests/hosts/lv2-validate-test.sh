#!/usr/bin/env bash
# Checks the bundle's Turtle against the installed LV2 vocabularies. lv2_validate cannot take a path with
# spaces, so it reads a copy of the Turtle files.
set -euo pipefail
bundle="$1"; out="$2"
rm -rf "$out"; mkdir -p "$out/bundle"
cp "$bundle"/*.ttl "$out/bundle/"

if ! lv2_validate "$out"/bundle/*.ttl >"$out/report.txt" 2>&1; then
    cat "$out/report.txt"
    echo "lv2_validate finds errors in the bundle's Turtle"
    exit 1
fi
tail -n 1 "$out/report.txt"
