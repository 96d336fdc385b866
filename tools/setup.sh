#!/bin/sh
# Sets up a Debian 12 machine for Zentiro and builds it.
#
#   sh tools/setup.sh run        install what is missing, build, open the window
#   sh tools/setup.sh test       install what is missing, build, run every test
#   sh tools/setup.sh sanitize   the same tests in a separate AddressSanitizer +
#                                UndefinedBehaviorSanitizer build (build-asan/)
#   sh tools/setup.sh packages NAME...   install what the build needs and the
#                                        named packages, if missing
#
# Packages are installed with apt-get (through sudo when not root) only when
# missing; builds are incremental, so a second run is quick.
set -eu

cd "$(dirname "$0")/.."

BASE_PACKAGES="cmake make g++ qtbase5-dev qtbase5-dev-tools fonts-wqy-microhei iproute2 util-linux"
# Only the tests need these.
TEST_PACKAGES="desktop-file-utils libcap2-bin"
JOBS=$(nproc 2>/dev/null || echo 2)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

ensure_packages() {
    missing=""
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
            missing="$missing $package"
        fi
    done
    [ -z "$missing" ] && return 0
    echo "Installing:$missing"
    as_root apt-get update -qq
    # shellcheck disable=SC2086
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
}

build() {
    dir=$1
    shift
    cmake -S . -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j "$JOBS"
}

run_tests() {
    dir=$1
    # The namespace tests must run, not skip, when the machine can make
    # namespaces: as root, or through unprivileged user namespaces.
    if (netns_name=setup && . tests/support/netns-common.sh && netns_unshare_option >/dev/null); then
        export ZENTIRO_REQUIRE_NETNS=1
    fi
    ctest --test-dir "$dir" --output-on-failure -j "$JOBS"
}

command=${1:-}
case "$command" in
run)
    ensure_packages $BASE_PACKAGES
    build build -DBUILD_TESTING=OFF
    exec ./build/zentiro
    ;;
test)
    ensure_packages $BASE_PACKAGES $TEST_PACKAGES
    build build -DBUILD_TESTING=ON
    run_tests build
    ;;
sanitize)
    ensure_packages $BASE_PACKAGES $TEST_PACKAGES
    build build-asan -DBUILD_TESTING=ON -DZENTIRO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
    # Full stacks at allocation, so that the one known toolkit leak can be
    # suppressed by its origin.
    ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1 \
    LSAN_OPTIONS=suppressions=$(pwd)/tests/lsan.supp:fast_unwind_on_malloc=0 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        run_tests build-asan
    ;;
packages)
    shift
    ensure_packages $BASE_PACKAGES "$@"
    ;;
*)
    echo "usage: sh tools/setup.sh run|test|sanitize|packages NAME..." >&2
    exit 2
    ;;
esac
