#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the reply classification fuzzer with clang (libFuzzer, ASan, UBSan)
# apart from the CMake build and runs it for SECONDS (default 30).
# Exits non-zero on a finding; the crashing input is left in the work folder.
set -eu

seconds=${1:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
compiler=${CXX_FUZZ:-clang++}
work=${FUZZ_WORK_DIR:-$root/build-fuzz}

if ! command -v "$compiler" >/dev/null 2>&1; then
    echo "run-fuzz: $compiler is missing (Debian packages clang and libclang-rt-14-dev)" >&2
    exit 2
fi

mkdir -p "$work/corpus"
"$compiler" -std=c++17 -g -O1 -Wall -Wextra -Werror \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -I"$root" \
    "$root/tests/fuzz/fuzz_icmpreply.cpp" "$root/probe/icmp/icmpreply.cpp" "$root/probe/icmp/checksum.cpp" \
    -o "$work/fuzz_icmpreply"

cd "$work"
# The corpus grows in the work folder only; it starts empty.
exec ./fuzz_icmpreply -max_total_time="$seconds" -max_len=1100 -print_final_stats=1 \
    -artifact_prefix="$work/" corpus
