#!/usr/bin/env bash
# Installs the dependencies, builds the VST3 bundle and plays audio through it
# with the project's headless host.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-dependencies.sh
tools/build.sh

bundle=build/core/Zelvorin_artefacts/Release/VST3/Zelvorin.vst3
demo=build/demo
mkdir -p "$demo"
build/tools/zvhost "$bundle" --info --input sine --seconds 1 --save "$demo/state.bin"
# A factory effect, built by the plug-in from its source as a restored project would be.
build/tools/zvhost "$bundle" --source resources/presets/tape_echo.dsp --info --input sine --seconds 2 \
    --render "$demo/tape-echo.wav"
