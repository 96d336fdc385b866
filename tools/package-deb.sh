#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian package build-deb/zentiro_<version>_amd64.deb and checks
# it with desktop-file-validate, appstreamcli and lintian.
#
#   sh tools/package-deb.sh [5|6] [CMAKE_ARGUMENT...]
#
# 5 (the default) or 6 picks the Qt it is built against; further arguments go
# to CMake, e.g. -DZENTIRO_PACKAGE_VERSION=1.2.0. The package's path is the
# last line printed.
set -eu
cd "$(dirname "$0")/.."
# shellcheck source=tools/common.sh
. tools/common.sh

qt=5
case "${1:-}" in
5 | 6)
    qt=$1
    shift
    ;;
esac
dir=build-deb
[ "$qt" = 5 ] || dir=build-deb-qt$qt

# dpkg-dev: dpkg-shlibdeps and dpkg-buildflags; file: CPack finds the
# programs for dpkg-shlibdeps with it.
sh tools/setup.sh packages $(sh tools/setup.sh base-packages "$qt") \
    dpkg-dev file appstream desktop-file-utils lintian

# Debian's hardening flags; dates inside the package come from the last commit.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
if epoch=$(git log -1 --format=%ct 2>/dev/null); then
    export SOURCE_DATE_EPOCH="$epoch"
fi
cmake -S . -B "$dir" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DBUILD_TESTING=OFF \
    -DZENTIRO_QT_MAJOR="$qt" \
    -DZENTIRO_INSTALL_SETCAP=OFF \
    -DZENTIRO_DEBIAN_PACKAGE=ON \
    "$@" >/dev/null
cmake --build "$dir" -j "$JOBS"
rm -f "$dir"/zentiro_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
set -- "$dir"/zentiro_*_amd64.deb
[ -f "$1" ] || { echo "package-deb: cpack made no package" >&2; exit 1; }
deb=$1

contents=$(mktemp -d)
trap 'rm -rf "$contents"' EXIT
dpkg-deb -x "$deb" "$contents"
desktop-file-validate "$contents"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$contents"/usr/share/metainfo/*.metainfo.xml
# Errors fail the build; warnings are listed for whoever packages.
lintian --fail-on error --display-info "$deb"

dpkg-deb --field "$deb" Package Version Depends Recommends
echo "$deb"
