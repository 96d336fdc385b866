#!/bin/sh
# SPDX-License-Identifier: MIT
# Takes a picture of the window probing a few loopback targets, under Xvfb in
# a private network namespace, and writes it to docs/screenshot.png.
set -eu
cd "$(dirname "$0")/.."
# shellcheck source=tools/common.sh
. tools/common.sh

sh tools/setup.sh packages xvfb xauth
build_bench_targets zentiro_screenshot
mkdir -p docs
sh tests/support/netns-run.sh \
    xvfb-run -a -s "-screen 0 1280x800x24" "$BENCH_BUILD/bench/zentiro_screenshot" docs/screenshot.png
echo "wrote docs/screenshot.png"
