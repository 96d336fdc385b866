#!/bin/sh
# SPDX-License-Identifier: MIT
# What the sample histories cost the window (bench/bench_history.cpp): memory
# after an hour, GUI-thread CPU per result and the times to open and repaint
# the history window and the heat map, before and after in the same run; then
# the instructions per result under callgrind, which a busy machine does not
# disturb. Synthetic results, nothing is probed; about five minutes.
set -eu
cd "$(dirname "$0")/.."
# shellcheck source=tools/common.sh
. tools/common.sh

sh tools/setup.sh packages valgrind
build_bench_targets zentiro_bench_history

sh tests/support/netns-run.sh "$BENCH_BUILD/bench/zentiro_bench_history"

counts=$(mktemp)
trap 'rm -f "$counts"' EXIT
sh tests/support/netns-run.sh valgrind --tool=callgrind --collect-atstart=no \
    --toggle-collect='*roundWith*' --callgrind-out-file="$counts" \
    "$BENCH_BUILD/bench/zentiro_bench_history" instructions >/dev/null 2>&1
# 20 rounds of 255 results per variant (countInstructions in the benchmark).
callgrind_annotate --inclusive=yes "$counts" | awk -v results=5100 '
    /::roundWith[A-Za-z]*\(/ && /\[/ {
        count = $1; gsub(",", "", count)
        name = $0; sub(/.*::round/, "round", name); sub(/\(.*/, "", name)
        total[name] = count
    }
    END {
        before = total["roundWithoutHistories"] / results
        printf "\n| Instructions per result, 255 targets | count | against before |\n|---|---:|---:|\n"
        printf "| before: no histories | %.0f | |\n", before
        split("roundWithHistories roundWithWindows", names, " ")
        split("after: histories recorded|after, a history window and the heat map open", labels, "|")
        for (i = 1; i <= 2; ++i) {
            each = total[names[i]] / results
            printf "| %s | %.0f | %+.1f %% |\n", labels[i], each, 100 * (each / before - 1)
        }
    }'
