#!/bin/sh
# SPDX-License-Identifier: MIT
# Takes the README's pictures of a history window and of the heat map: the
# window lists the loopback /24 of a private network namespace and is handed
# an hour of synthetic results (nothing is probed). Writes docs/history-window.png
# and docs/heatmap.png.
set -eu
cd "$(dirname "$0")/.."

# The build of tools/benchmark.sh and tools/screenshot.sh: build/ is setup.sh's.
build=build-bench
cmake -S . -B "$build" -DBUILD_TESTING=ON -DZENTIRO_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target zentiro_history_screenshots -j "$(nproc)"
mkdir -p docs
sh tests/support/netns-run.sh \
    env QT_QPA_PLATFORM=offscreen "$build/bench/zentiro_history_screenshots" docs
echo "wrote docs/history-window.png and docs/heatmap.png"
