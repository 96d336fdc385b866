#!/bin/sh
# SPDX-License-Identifier: MIT
# The driver of tools/check-deb-install.sh, which copies it into the clean
# root and runs it there as the ordinary user, inside the namespace:
#
#   sh zentiro-drive.sh ADD_X ADD_Y START_X START_Y
#
# Xvfb, the installed program, a click on the add button and one on start
# (the buttons' centres), then waits for a probe result with a reply.
dir=/tmp/zentiro-drive
log=$dir/stderr
replied='^Buffer for "127\.[0-9.]+" : \([0-9]+\)$'
mkdir -p "$dir"
export DISPLAY=:77
Xvfb "$DISPLAY" -nolisten tcp -screen 0 1280x800x24 >"$dir/xvfb.log" 2>&1 &
server=$!
program=
echo "$server" >"$dir/pids"
trap 'kill $program $server 2>/dev/null; wait' EXIT
trap 'exit 1' INT TERM
tries=0
until xdotool getdisplaygeometry >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ $tries -lt 100 ] || { echo "Xvfb did not start"; cat "$dir/xvfb.log"; exit 1; }
    sleep 0.1
done
echo "user: $(id -un) ($(id -u))"
zentiro 2>"$log" &
program=$!
echo "$program" >>"$dir/pids"
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Zentiro$' | head -n 1)
[ -n "$window" ] || { echo "no window"; cat "$log"; exit 1; }
grep '^CapEff' /proc/$program/status | sed 's/^/zentiro /'
sleep 1
xdotool mousemove --window "$window" "$1" "$2" click 1
sleep 0.5
xdotool mousemove --window "$window" "$3" "$4" click 1
tries=0
until grep -Eq "$replied" "$log" || [ $tries -ge 300 ]; do
    tries=$((tries + 1))
    sleep 0.1
done
sleep 1
kill "$program"
wait "$program" 2>/dev/null
program=
cat "$log"
grep -Eq "$replied" "$log"
