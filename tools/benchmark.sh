#!/bin/sh
# SPDX-License-Identifier: MIT
# Measures Zentiro's probing against fping and ping on the same loopback
# targets, inside a private network namespace, and writes a Markdown table and
# a plot of CPU per probe into results/ (copied to docs/ for docs/performance.md).
#
#   sh tools/benchmark.sh [--seconds N] [--load] [--raw]
#                                           1, 16, 64, 255 and 1020 targets (four
#                                           /24s), N s each (20); --load adds 255
#                                           and 1020 under two compiler processes
#                                           at nice 19
#                                           --raw: no group may open the ICMP
#                                           datagram socket (raw sockets, filter)
#   sh tools/benchmark.sh --long [SECONDS]  255 targets for SECONDS (600): RSS,
#                                           threads and open fds at start and end
#   sh tools/benchmark.sh --ipv6 TARGETS [--seconds N] [--raw]
#                                           CPU per probe of Zentiro --headless on
#                                           TARGETS IPv4 and IPv6 loopback targets
#                                           (results/benchmark-ipv6.md)
#   sh tools/benchmark.sh --names NAMES     the longest stalls of the GUI thread
#                                           while NAMES host names (from a hosts
#                                           file of the run's own) are listed,
#                                           looked up and probed, in the window
#                                           and headless (results/benchmark-names.txt)
#   sh tools/benchmark.sh --profile TARGETS [--seconds N]
#                                           where the time goes: the top of a perf
#                                           report (results/profile-TARGETS.txt) and
#                                           system calls per probe from strace -c -f
#                                           (results/syscalls-TARGETS.txt)
#
# Needs root (or unprivileged user namespaces) for the namespace; installs what
# is missing through tools/setup.sh.
set -eu
cd "$(dirname "$0")/.."
# shellcheck source=tools/common.sh
. tools/common.sh

seconds=20
long=0
load=
groups="0 2147483647"
profile=0
ipv6=0
names=0
while [ $# -gt 0 ]; do
    case "$1" in
    --seconds)
        seconds=$2
        shift 2
        ;;
    --load)
        load=--load
        shift
        ;;
    --raw)
        groups="1 0"
        shift
        ;;
    --profile)
        profile=$2
        shift 2
        ;;
    --ipv6)
        ipv6=$2
        shift 2
        ;;
    --names)
        names=$2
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
        echo "usage: sh tools/benchmark.sh [--seconds N] [--load] [--raw] | --long [SECONDS]" \
            "| --names NAMES | --profile TARGETS [--seconds N] | --ipv6 TARGETS [--seconds N] [--raw]" >&2
        exit 2
        ;;
    esac
done

sh tools/setup.sh packages fping iputils-ping gnuplot-nox python3 g++ linux-perf strace
if [ "$names" -gt 0 ]; then
    build_bench_targets zentiro_bench_names
    mkdir -p results
    # host-I.lan at 127.5.x.y, only on the namespace's loopback.
    awk -v n="$names" 'BEGIN { for (i = 0; i < n; i++) printf "127.5.%d.%d host-%d.lan\n", i / 250, i % 250 + 1, i }' \
        > results/names.hosts
    sed 's/^[^ ]* //' results/names.hosts > results/names.list
    bench="$BENCH_BUILD/bench/zentiro_bench_names"
    {
        for round in 1 2 3; do
            echo "window, round $round"
            sh tests/support/netns-hosts-run.sh results/names.hosts "$bench" window "$names"
            echo "headless, round $round"
            sh tests/support/netns-hosts-run.sh results/names.hosts "$bench" headless results/names.list "$names"
        done
    } | tee results/benchmark-names.txt
    exit 0
fi
build_bench_targets zentiro_bench_probing zentiro_probe_floor zentiro_echoresponder zentiro

mkdir -p results
run() {
    # The responder, fping and ping only ever see the namespace's loopback.
    sh tests/support/netns-run.sh /usr/bin/python3 tools/benchmark.py \
        --build "$BENCH_BUILD" --results results --ping-groups "$groups" "$@"
}
if [ "$long" -gt 0 ]; then
    run --long "$long"
    exit 0
fi
if [ "$profile" -gt 0 ]; then
    run --profile "$profile" --seconds "$seconds"
    exit 0
fi
if [ "$ipv6" -gt 0 ]; then
    run --ipv6 "$ipv6" --seconds "$seconds"
    exit 0
fi
run --seconds "$seconds" $load

gnuplot <<'EOF'
set terminal pngcairo size 800,500 font "sans,11"
set output "results/benchmark.png"
set title "CPU time per probe (user + sys of the whole process)"
set xlabel "targets"
set ylabel "µs per probe"
set logscale x 2
set xtics ("1" 1, "16" 16, "64" 64, "255" 255, "1020" 1020)
set yrange [0:*]
set key top left
set grid
plot "results/benchmark.dat" using 1:2 with linespoints lw 2 pt 7 title "Zentiro", \
     "results/benchmark.dat" using 1:3 with linespoints lw 2 pt 5 title "fping -l -p 1000"
EOF
mkdir -p docs
# The new table replaces the top of docs/benchmark.md; the sections below it,
# written by hand (how to reproduce, what the figures mean), stay.
python3 - results/benchmark.md docs/benchmark.md <<'PY'
import os
import sys

table_path, doc_path = sys.argv[1], sys.argv[2]
with open(table_path) as table:
    text = table.read()
try:
    with open(doc_path) as doc:
        old = doc.read()
    if "\n## " in old:
        text += old[old.index("\n## "):]
except FileNotFoundError:
    pass
with open(doc_path + ".new", "w") as out:
    out.write(text)
os.replace(doc_path + ".new", doc_path)
PY
cp results/benchmark.png docs/
echo "wrote results/benchmark.md and results/benchmark.png (copied to docs/: the table at the top of docs/benchmark.md)"
