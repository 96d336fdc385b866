#!/bin/sh
# SPDX-License-Identifier: MIT
# Takes a picture of the window probing a few loopback targets, under Xvfb in
# a private network namespace, and writes it to docs/screenshot.png.
set -eu
cd "$(dirname "$0")/.."

sh tools/setup.sh packages xvfb xauth
# A build of its own (shared with tools/benchmark.sh): build/ is setup.sh's.
build=build-bench
cmake -S . -B "$build" -DBUILD_TESTING=ON -DZENTIRO_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target zentiro_screenshot -j "$(nproc)"
mkdir -p docs
sh tests/support/netns-run.sh \
    xvfb-run -a -s "-screen 0 1280x800x24" "$build/bench/zentiro_screenshot" docs/screenshot.png
echo "wrote docs/screenshot.png"
