#!/bin/sh
# SPDX-License-Identifier: MIT
# Measures Zentiro's probing against fping and ping on the same loopback
# targets, inside a private network namespace, and writes a Markdown table and
# a plot of CPU per probe into results/ (copied to docs/ for docs/performance.md).
#
#   sh tools/benchmark.sh [--seconds N]     1, 16, 64 and 255 targets, N s each (20)
#   sh tools/benchmark.sh --long [SECONDS]  255 targets for SECONDS (600): RSS,
#                                           threads and open fds at start and end
#
# Needs root (or unprivileged user namespaces) for the namespace; installs what
# is missing through tools/setup.sh.
set -eu
cd "$(dirname "$0")/.."
# shellcheck source=tools/common.sh
. tools/common.sh

seconds=20
long=0
while [ $# -gt 0 ]; do
    case "$1" in
    --seconds)
        seconds=$2
        shift 2
        ;;
    --long)
        long=600
        shift
        if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
            long=$1
            shift
        fi
        ;;
    *)
        echo "usage: sh tools/benchmark.sh [--seconds N] | --long [SECONDS]" >&2
        exit 2
        ;;
    esac
done

sh tools/setup.sh packages fping iputils-ping gnuplot-nox python3
build_bench_targets zentiro_bench_probing zentiro_echoresponder

mkdir -p results
run() {
    # The responder, fping and ping only ever see the namespace's loopback.
    sh tests/support/netns-run.sh /usr/bin/python3 tools/benchmark.py \
        --build "$BENCH_BUILD" --results results "$@"
}
if [ "$long" -gt 0 ]; then
    run --long "$long"
    exit 0
fi
run --seconds "$seconds"

gnuplot <<'EOF'
set terminal pngcairo size 800,500 font "sans,11"
set output "results/benchmark.png"
set title "CPU time per probe (user + sys of the whole process)"
set xlabel "targets"
set ylabel "µs per probe"
set logscale x 2
set xtics ("1" 1, "16" 16, "64" 64, "255" 255)
set yrange [0:*]
set key top left
set grid
plot "results/benchmark.dat" using 1:2 with linespoints lw 2 pt 7 title "Zentiro", \
     "results/benchmark.dat" using 1:3 with linespoints lw 2 pt 5 title "fping -l -p 1000"
EOF
mkdir -p docs
cp results/benchmark.md results/benchmark.png docs/
echo "wrote results/benchmark.md and results/benchmark.png (copied to docs/)"
