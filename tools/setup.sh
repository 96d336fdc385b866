#!/bin/sh
# SPDX-License-Identifier: MIT
# Sets up a Debian 12 machine for Zentiro and builds it.
#
#   sh tools/setup.sh run        install what is missing, build, open the window
#   sh tools/setup.sh test       install what is missing, build, run every test
#   sh tools/setup.sh sanitize [6]  the same tests in a separate AddressSanitizer +
#                                UndefinedBehaviorSanitizer build (build-asan/),
#                                or built against Qt 6 (build-asan-qt6/)
#   sh tools/setup.sh qt6        the same tests built against Qt 6 (build-qt6/)
#   sh tools/setup.sh packages NAME...   install what the build needs and the
#                                        named packages, if missing
#   sh tools/setup.sh base-packages [5|6]  print what building needs
#
# Packages are installed with apt-get (through sudo when not root) only when
# missing; builds are incremental, so a second run is quick.
set -eu

cd "$(dirname "$0")/.."

# pkg-config finds cpp-httplib, the exporter's HTTP server. The toolkit's
# Chinese texts of both versions: the Windows zip ships Qt 5's.
BASE_PACKAGES="cmake make g++ pkg-config libcpp-httplib-dev libcurl4-openssl-dev libsqlite3-dev fonts-wqy-microhei
iproute2 util-linux qttranslations5-l10n qt6-translations-l10n"
QT5_PACKAGES="qtbase5-dev qtbase5-dev-tools qtbase5-private-dev"
QT6_PACKAGES="qt6-base-dev qt6-base-dev-tools qt6-base-private-dev"
# Only the tests need these; prometheus for promtool, which checks the
# exporter's text (its service is not started by the tests), dbus-daemon for
# a private session bus, ping for another pinger beside the route traces,
# python3-aiosmtpd and openssl for the alert channels' local SMTP server and
# test certificates.
TEST_PACKAGES="desktop-file-utils appstream libcap2-bin prometheus dbus-daemon systemd iputils-ping python3 python3-aiosmtpd openssl"
# shellcheck source=tools/common.sh
. tools/common.sh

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
    # promtool came with the test packages: its checks must run, not skip.
    export ZENTIRO_REQUIRE_TOOLS=1
    ctest --test-dir "$dir" --output-on-failure -j "$JOBS"
}

base_packages() {
    if [ "${1:-5}" = 6 ]; then
        echo $BASE_PACKAGES $QT6_PACKAGES
    else
        echo $BASE_PACKAGES $QT5_PACKAGES
    fi
}

command=${1:-}
case "$command" in
run)
    ensure_packages $(base_packages 5)
    build build -DBUILD_TESTING=OFF
    exec ./build/zentiro
    ;;
test)
    ensure_packages $(base_packages 5) $TEST_PACKAGES
    build build -DBUILD_TESTING=ON
    run_tests build
    ;;
sanitize)
    qt=5
    dir=build-asan
    if [ "${2:-5}" = 6 ]; then
        qt=6
        dir=build-asan-qt6
    fi
    ensure_packages $(base_packages $qt) $TEST_PACKAGES
    build $dir -DBUILD_TESTING=ON -DZENTIRO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DZENTIRO_QT_MAJOR=$qt
    # Full stacks at allocation, so that the one known toolkit leak can be
    # suppressed by its origin.
    ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1 \
    LSAN_OPTIONS=suppressions=$(pwd)/tests/lsan.supp:fast_unwind_on_malloc=0 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        run_tests $dir
    ;;
qt6)
    ensure_packages $(base_packages 6) $TEST_PACKAGES
    build build-qt6 -DBUILD_TESTING=ON -DZENTIRO_QT_MAJOR=6
    run_tests build-qt6
    ;;
packages)
    shift
    ensure_packages $(base_packages 5) "$@"
    ;;
base-packages)
    base_packages "${2:-5}"
    ;;
*)
    echo "usage: sh tools/setup.sh run|test|sanitize [6]|qt6|packages NAME...|base-packages [5|6]" >&2
    exit 2
    ;;
esac
