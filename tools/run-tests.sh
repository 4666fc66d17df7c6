#!/usr/bin/env bash
# Builds what is out of date and runs the whole test suite under a virtual X display.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build.sh
# -noreset: without it the server resets each time its last client leaves, and a
# test that connects meanwhile (a window manager starting) is refused. The
# screen is wide enough for two plug-in windows side by side.
xvfb-run -a -s "-screen 0 2100x1024x24 -noreset" ctest --test-dir build --output-on-failure -j "$(nproc)"
