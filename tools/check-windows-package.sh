#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks a Windows zip of Zentiro: every DLL that a binary in it imports is
# either in the zip, beside the program, or part of Windows; and unpacked
# into a fresh Wine prefix, the program starts and shows its window (in
# Xvfb, inside a private network namespace; nothing is probed).
#
#   sh tools/check-windows-package.sh ZIP
set -eu
# shellcheck source=tools/common.sh
. "$(dirname "$0")/common.sh"

zip=${1:?usage: check-windows-package.sh ZIP}
zip=$(cd "$(dirname "$zip")" && pwd)/$(basename "$zip")
root=$(cd "$(dirname "$0")/.." && pwd)

# Windows' own DLLs, which a program may import without shipping them.
system_dlls="advapi32 bcrypt comctl32 comdlg32 crypt32 d3d9 d3d11 dnsapi dwmapi dxgi gdi32
imm32 iphlpapi kernel32 mpr msvcrt netapi32 ntdll ole32 oleaut32 opengl32 rpcrt4 secur32
setupapi shell32 shlwapi user32 userenv uxtheme version winmm winspool.drv wtsapi32 ws2_32"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
unzip -q "$zip" -d "$work"
app=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
[ -f "$app/zentiro.exe" ] || { echo "check-windows-package: no zentiro.exe at the top of $zip" >&2; exit 1; }
[ -f "$app/translations/qtbase_zh_CN.qm" ] ||
    { echo "check-windows-package: no translations/qtbase_zh_CN.qm beside zentiro.exe in $zip" >&2; exit 1; }

status=0
for binary in $(cd "$app" && find . -name '*.exe' -o -name '*.dll' | sort); do
    dlls=$(dll_imports "$app/$binary")
    echo "$binary imports: $(echo $dlls)"
    for dll in $dlls; do
        lower=$(echo "$dll" | tr 'A-Z' 'a-z')
        base=${lower%.dll}
        case " $(echo $system_dlls) " in
        *" $base "* | *" $lower "*) continue ;;
        esac
        case "$lower" in
        api-ms-win-*) continue ;;
        esac
        if [ -z "$(find "$app" -maxdepth 1 -iname "$dll")" ]; then
            echo "check-windows-package: $binary imports $dll, which is neither in the zip nor part of Windows" >&2
            status=1
        fi
    done
done
[ $status -eq 0 ] || exit $status
echo "check-windows-package: every import is in the zip or part of Windows"

# A fresh prefix, made on the way; the program runs without Qt's folder.
export ZENTIRO_WINEPREFIX="$work/prefix"
unset ZENTIRO_WINE_PATH
xvfb-run -a -s "-screen 0 1280x1000x24" \
    bash "$root/tests/support/wine-netns-run.sh" root sh "$root/tools/windows-window-check.sh" "$app/zentiro.exe"
