#!/bin/sh
# SPDX-License-Identifier: MIT
# Packs the cross-built program with what it needs on Windows into
# BUILD/zentiro-<version>-windows-x64.zip and prints the zip's path last:
# zentiro.exe, the DLLs it imports from the Qt prefix (Qt's and the
# compiler's runtime, followed through their own imports), the windows
# platform plugin and the native style plugin where Qt has one, and the
# toolkit's Chinese texts (translations/qtbase_zh_CN.qm, Debian's: the files
# are the same on every system).
#
#   sh tools/package-windows.sh BUILD
set -eu
# shellcheck source=tools/common.sh
. "$(dirname "$0")/common.sh"

build=${1:?usage: package-windows.sh BUILD}
build=$(cd "$build" && pwd)
cache_value() {
    sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"
}
version=$(cache_value CMAKE_PROJECT_VERSION)
qt=$(cd "$(cache_value Qt5_DIR)/../../.." && pwd)
[ -f "$build/zentiro.exe" ] || { echo "package-windows: $build/zentiro.exe is missing" >&2; exit 1; }

name="zentiro-$version-windows-x64"
stage="$build/package/$name"
rm -rf "$build/package"
mkdir -p "$stage/platforms"
cp "$build/zentiro.exe" "$stage/"
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
if [ -f "$qt/plugins/styles/qwindowsvistastyle.dll" ]; then
    mkdir -p "$stage/styles"
    cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
fi
translation=/usr/share/qt5/translations/qtbase_zh_CN.qm
[ -f "$translation" ] || { echo "package-windows: $translation is missing (qttranslations5-l10n)" >&2; exit 1; }
mkdir -p "$stage/translations"
cp "$translation" "$stage/translations/"

# Copies every DLL that the staged binaries import from Qt's bin folder,
# until nothing new turns up. Names compare without regard to case, as
# Windows compares them.
while :; do
    added=0
    for binary in $(find "$stage" -name '*.exe' -o -name '*.dll'); do
        for dll in $(dll_imports "$binary"); do
            [ -n "$(find "$stage" -maxdepth 1 -iname "$dll")" ] && continue
            found=$(find "$qt/bin" -maxdepth 1 -iname "$dll" | head -n 1)
            [ -n "$found" ] || continue
            cp "$found" "$stage/"
            added=1
        done
    done
    [ $added -eq 1 ] || break
done

# Debian's runtime DLLs carry their debugging sections (libstdc++ is 24 MB
# with them, 2 MB without); nobody debugs from the zip.
find "$stage" \( -name '*.exe' -o -name '*.dll' \) -exec x86_64-w64-mingw32-strip --strip-unneeded {} +

zip="$build/$name.zip"
rm -f "$zip"
(cd "$build/package" && zip -qr "$zip" "$name")
echo "$zip"
