#!/bin/sh
# SPDX-License-Identifier: MIT
# What a trace window costs at 30 hops (bench/bench_trace.cpp): a straight
# chain of 29 routers and a target in private namespaces made for the run
# (tests/support/route-chain.sh --routers 29), the window open on it for
# SECONDS (60): the window's thread's longest stall while opening and after,
# the process's CPU as % of one core; then a plain window's first show the
# same way, for comparison.
#
#   sh tools/bench-trace.sh [SECONDS]
#
# Needs root (or unprivileged user namespaces) for the namespaces.
set -eu
cd "$(dirname "$0")/.."
# shellcheck source=tools/common.sh
. tools/common.sh

seconds=${1:-60}
build_bench_targets zentiro_bench_trace

sh tests/support/route-chain.sh --routers 29 "$BENCH_BUILD/bench/zentiro_bench_trace" "$seconds" window
sh tests/support/route-chain.sh --routers 29 "$BENCH_BUILD/bench/zentiro_bench_trace" "$seconds" plain
