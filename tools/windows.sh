#!/bin/sh
# SPDX-License-Identifier: MIT
# Zentiro for Windows, cross-built on Debian 12 and run under Wine.
#
#   sh tools/windows.sh prepare      only the packages (Wine, zip) the other
#                                    commands need
#   sh tools/windows.sh build        Qt for Windows (built once into a cache,
#                                    40-70 minutes), then zentiro.exe and the
#                                    Windows tests into build-win/
#   sh tools/windows.sh test         build, then the Windows tests under Wine
#   sh tools/windows.sh package      build, then build-win/zentiro-<version>-windows-x64.zip,
#                                    its import check and a start from it under Wine
#   sh tools/windows.sh screenshot   build, then docs/screenshot-windows.png: the
#                                    window probing a loopback /24 under Wine in Xvfb
#
# Runs as root (Wine runs inside private network namespaces) or as a user
# with sudo for the packages. ZENTIRO_CACHE (default /var/cache/zentiro) holds
# the Qt build and the Wine prefix.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
# shellcheck source=tools/common.sh
. tools/common.sh

NATIVE=build
WINDOWS=build-win
RESPONDER="$root/$NATIVE/tests/zentiro_echoresponder"

# cpp-httplib's single header for the metrics endpoint: Debian ships the
# library built for Linux only, its source package the header that builds
# anywhere. Kept in the cache beside Qt.
httplib_header() {
    httplib="${ZENTIRO_CACHE:-/var/cache/zentiro}/cpp-httplib"
    [ -f "$httplib/httplib.h" ] && return 0
    # Qt for Windows's fetch enables Debian's source lists.
    sh tools/build-qt-windows.sh fetch >/dev/null
    work=$(mktemp -d)
    (cd "$work" && apt-get source -qq cpp-httplib >/dev/null 2>&1)
    source=$(find "$work" -maxdepth 1 -type d -name 'cpp-httplib-*' | head -n 1)
    [ -n "$source" ] && [ -f "$source/httplib.h" ] \
        || { echo "windows.sh: no httplib.h in Debian's cpp-httplib source" >&2; rm -rf "$work"; return 1; }
    mkdir -p "$httplib"
    cp "$source/httplib.h" "$httplib/httplib.h"
    rm -rf "$work"
}

cross_build() {
    # setup.sh installs what the native build needs; the cross tools come on top.
    sh tools/setup.sh packages g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    httplib_header
    prefix=$(sh tools/build-qt-windows.sh | tail -n 1)
    libs=$(sh tools/build-windows-libs.sh | tail -n 1)
    # The tests' echo responder is a Linux program from the native build.
    cmake -S . -B "$NATIVE" -DBUILD_TESTING=ON >/dev/null
    cmake --build "$NATIVE" --target zentiro_echoresponder -j "$JOBS"
    cmake -S . -B "$WINDOWS" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_PREFIX_PATH="$prefix;$libs" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON \
        -DZENTIRO_NATIVE_RESPONDER="$RESPONDER" -DZENTIRO_HTTPLIB_INCLUDE_DIR="$httplib" >/dev/null
    cmake --build "$WINDOWS" -j "$JOBS"
}

wine_packages() {
    sh tools/setup.sh packages wine wine64 xvfb xauth xdotool x11-utils
}

command=${1:-}
case "$command" in
prepare)
    # What needs apt, so that it can run before Qt for Windows is ready.
    wine_packages
    sh tools/setup.sh packages zip unzip
    httplib_header
    sh tools/build-windows-libs.sh fetch
    ;;
build)
    cross_build
    ;;
test)
    cross_build
    wine_packages
    ZENTIRO_REQUIRE_NETNS=1 ctest --test-dir "$WINDOWS" --output-on-failure -j "$JOBS"
    ;;
package)
    cross_build
    wine_packages
    sh tools/setup.sh packages zip unzip
    zip=$(sh tools/package-windows.sh "$WINDOWS" | tail -n 1)
    sh tools/check-windows-package.sh "$zip"
    ;;
screenshot)
    cross_build
    wine_packages
    mkdir -p docs
    # The whole-/24 test, shown by Wine in Xvfb, saves the window at its end.
    xvfb-run -a -s "-screen 0 1280x1000x24" \
        env ZENTIRO_SCREENSHOT="$root/docs/screenshot-windows.png" \
        ZENTIRO_WINE_PATH="$(sh tools/build-qt-windows.sh | tail -n 1)/bin" \
        bash tests/support/wine-netns-run.sh root "$WINDOWS/tests/tst_wholesubnet.exe" \
        -platform windows -- "$RESPONDER" default:delay=5 127.1.2.10:delay=20 127.1.2.11:delay=50
    echo "wrote docs/screenshot-windows.png"
    ;;
*)
    echo "usage: sh tools/windows.sh prepare|build|test|package|screenshot" >&2
    exit 2
    ;;
esac
