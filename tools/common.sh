# SPDX-License-Identifier: MIT
# shellcheck shell=sh
# What the scripts under tools/ share; sourced, not run. The building
# functions work from the top of the source tree.

# Compile jobs: one per processor.
JOBS=$(nproc 2>/dev/null || echo 2)

# The build of the benchmarks and of the README's pictures: build/ is setup.sh's.
BENCH_BUILD=build-bench

# build_bench_targets TARGET...: configures $BENCH_BUILD and builds the targets.
build_bench_targets() {
    cmake -S . -B "$BENCH_BUILD" -DBUILD_TESTING=ON -DZENTIRO_BUILD_BENCHMARKS=ON >/dev/null
    cmake --build "$BENCH_BUILD" --target "$@" -j "$JOBS"
}

# dll_imports BINARY: the DLLs a Windows binary imports by name, one a line.
dll_imports() {
    x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'
}
