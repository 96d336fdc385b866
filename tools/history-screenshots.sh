#!/bin/sh
# SPDX-License-Identifier: MIT
# Takes the README's pictures of a history window and of the heat map: the
# window lists the loopback /24 of a private network namespace and is handed
# an hour of synthetic results (nothing is probed). Writes docs/history-window.png
# and docs/heatmap.png.
set -eu
cd "$(dirname "$0")/.."
# shellcheck source=tools/common.sh
. tools/common.sh

build_bench_targets zentiro_history_screenshots
mkdir -p docs
sh tests/support/netns-run.sh \
    env QT_QPA_PLATFORM=offscreen "$BENCH_BUILD/bench/zentiro_history_screenshots" docs
echo "wrote docs/history-window.png and docs/heatmap.png"
