#!/usr/bin/env bash
# The packages as a user gets them: `cmake --install` into a user's folders and under a prefix, the archive's
# layout, and the Debian package unpacked into a private root (as dpkg would install it) with both plug-in
# formats and their presets loaded from there by JUCE's hosting classes, jalv and jalv.gtk3's editor; lintian
# finds no error.
set -euo pipefail
build="$1"; host_check="$2"; uri="$3"; out="$4"
tests="$(cd "$(dirname "$0")/.." && pwd)"
rm -rf "$out"; mkdir -p "$out"
vst3_inside="YW Tindrel.vst3/Contents/x86_64-linux"
lv2_inside="YW Tindrel.lv2"
expect_layout() {  # ROOT VST3_DIR LV2_DIR BIN_DIR VST3_PRESETS_DIR
    for file in "$2/$vst3_inside/YW Tindrel.so" "$2/$vst3_inside/ywtindrel-webview" \
                "$3/$lv2_inside/libYW Tindrel.so" "$3/$lv2_inside/ywtindrel-webview" "$3/$lv2_inside/manifest.ttl" \
                "$3/$lv2_inside/factory-presets.ttl" "$4/tindrel-render" "$5/YW Tindrel/Radio Rota.vstpreset"; do
        [ -f "$1/$file" ] || { echo "missing from $1: $file"; exit 1; }
    done
    presets=$(find "$1/$5/YW Tindrel" -name '*.vstpreset' | wc -l)
    [ "$presets" -eq 50 ] || { echo "$1/$5 holds $presets VST3 presets, not 50"; exit 1; }
    echo "ok: $1 holds both bundles with their web view helper and presets, and the render tool"
}

HOME="$out/user" cmake --install "$build" > "$out/install-user.log"
expect_layout "$out/user" .vst3 .lv2 .local/bin .vst3/presets/Yarrowick
cmake --install "$build" --prefix "$out/prefix" > "$out/install-prefix.log"
expect_layout "$out/prefix" lib/vst3 lib/lv2 bin share/vst3/presets/Yarrowick

(cd "$build" && cpack -B "$out/packages") > "$out/cpack.log"
deb=$(echo "$out"/packages/*.deb)
tarball=$(echo "$out"/packages/*.tar.gz)
mkdir "$out/tarball" && tar -xzf "$tarball" -C "$out/tarball"
expect_layout "$(echo "$out"/tarball/*)" lib/vst3 lib/lv2 bin share/vst3/presets/Yarrowick

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libwebkit2gtk-4.1-0 libgtk-3-0 libc6 libstdc++6 libfreetype6; do
    [[ ", $depends," == *", $library"[\ ,]* ]] || { echo "the package does not depend on $library"; exit 1; }
done

dpkg-deb -x "$deb" "$out/root"
expect_layout "$out/root" usr/lib/vst3 usr/lib/lv2 usr/bin usr/share/vst3/presets/Yarrowick
vst3="$out/root/usr/lib/vst3/YW Tindrel.vst3"
lv2="$out/root/usr/lib/lv2/YW Tindrel.lv2"

mkdir -p "$out/home"
HOME="$out/home" YW_VST3_BUNDLE="$vst3" YW_LV2_BUNDLE="$lv2" \
    YW_VST3_PRESETS="$out/root/usr/share/vst3/presets/Yarrowick/YW Tindrel" "$host_check" \
    --gtest_filter='*ListsTheParametersWithTheirNamesAndDefaults*:*ParameterChangesReachTheAudio*:*HostPresets*'
mkdir -p "$out/jalv" "$out/jalv-editor"
bash "$tests/hosts/jalv-test.sh" "$lv2" "$uri" "$out/jalv"
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$tests/editor/jalv-editor-test.sh" "$lv2" "$uri" "$out/jalv-editor"
"$out/root/usr/bin/tindrel-render" --list-params | grep -q '"id": "step15"'
echo "ok: the installed render tool runs"

# Lintian refuses to say more than a warning about running as root; its exit code says whether it found errors.
lintian --fail-on error "$deb" 2>&1 | tee "$out/lintian.txt"
echo "ok: lintian found no error"
