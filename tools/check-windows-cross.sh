#!/bin/sh
# SPDX-License-Identifier: MIT
# Compiles the Windows-only sources with the mingw-w64 cross compiler, so they
# keep building although the program is built and tested on Linux here.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
compiler=${CXX_MINGW:-x86_64-w64-mingw32-g++}

if ! command -v "$compiler" >/dev/null 2>&1; then
    echo "check-windows-cross: $compiler is missing (Debian package g++-mingw-w64-x86-64)" >&2
    exit 2
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT INT TERM

status=0
for source in probe/icmpplatform_win.cpp platform/logsink_win.cpp platform/processlimits_win.cpp app/winmain_win.cpp; do
    [ -f "$root/$source" ] || continue
    object="$out/$(basename "$source" .cpp).o"
    if "$compiler" -std=c++17 -Wall -Wextra -Werror -I"$root" -c "$root/$source" -o "$object"; then
        echo "check-windows-cross: $source ok"
    else
        echo "check-windows-cross: $source FAILED" >&2
        status=1
    fi
done
# The icon and version record of the executable.
windres=${WINDRES_MINGW:-x86_64-w64-mingw32-windres}
if command -v "$windres" >/dev/null 2>&1; then
    if (cd "$root/resources" && "$windres" zentiro.rc -O coff -o "$out/zentiro.res.o"); then
        echo "check-windows-cross: resources/zentiro.rc ok"
    else
        echo "check-windows-cross: resources/zentiro.rc FAILED" >&2
        status=1
    fi
fi
exit $status
