#!/usr/bin/env bash
# The main job: set up, build, install the plug-in for this user and render the demo.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

artefacts="build/YWTindrel_artefacts/Release"
mkdir -p ~/.vst3 ~/.lv2
rm -rf ~/.vst3/"YW Tindrel.vst3" ~/.lv2/"YW Tindrel.lv2"
cp -r "$artefacts/VST3/YW Tindrel.vst3" ~/.vst3/
cp -r "$artefacts/LV2/YW Tindrel.lv2" ~/.lv2/
echo "Installed the VST3 into ~/.vst3 and the LV2 into ~/.lv2"

bash scripts/demo.sh
