#!/bin/sh
# SPDX-License-Identifier: MIT
# Inside wine-netns-run.sh and Xvfb: starts a Windows build of Zentiro under
# Wine and waits for its main window, titled "Zentiro", to be shown.
#
#   windows-window-check.sh PATH/zentiro.exe
set -u
program=${1:?usage: windows-window-check.sh PATH/zentiro.exe}
timeout=120

start=$(date +%s)
wine "$program" >/dev/null 2>&1 &
pid=$!
shown=
while [ $(($(date +%s) - start)) -lt $timeout ]; do
    shown=$(xdotool search --onlyvisible --name '^Zentiro$' 2>/dev/null | head -n 1)
    [ -n "$shown" ] && break
    kill -0 $pid 2>/dev/null || break
    sleep 1
done
if [ -z "$shown" ]; then
    echo "windows-window-check: no window titled Zentiro within $timeout s" >&2
    kill $pid 2>/dev/null
    exit 1
fi
geometry=$(xwininfo -id "$shown" | sed -n 's/^ *-geometry //p')
echo "windows-window-check: the window Zentiro is shown after $(($(date +%s) - start)) s ($geometry)"
wineserver -k
wait $pid 2>/dev/null
exit 0
