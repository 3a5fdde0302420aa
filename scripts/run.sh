#!/usr/bin/env bash
# The main job: set up, build the plug-in and the render tool, install them for this user, render the demo.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh YWTindrel_VST3 YWTindrel_LV2 YWTindrel_Standalone tindrel-render
cmake --install build
bash scripts/demo.sh
