#!/bin/sh
# SPDX-License-Identifier: MIT
# Takes the README's picture of a history window over 7 days, read from a
# temporary store filled with a synthetic week (nothing is probed). Writes
# docs/history-7d.png.
set -eu
cd "$(dirname "$0")/.."
# shellcheck source=tools/common.sh
. tools/common.sh

build_bench_targets zentiro_store_screenshot
mkdir -p docs
QT_QPA_PLATFORM=offscreen "$BENCH_BUILD/bench/zentiro_store_screenshot" docs/history-7d.png
echo "wrote docs/history-7d.png"
