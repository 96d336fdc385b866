#!/bin/bash
# SPDX-License-Identifier: MIT
# Runs a Windows program under Wine inside a private network namespace made
# for it, with a wineserver of its own there: Wine opens sockets in its
# server, which must see this namespace's loopback and nothing else.
#
#   wine-netns-run.sh MODE PROGRAM [ARGUMENT...] [-- RESPONDER [BEHAVIOUR...]]
#
# A PROGRAM ending in .exe runs under Wine; any other (a script that starts
# Windows programs itself) runs as it is, with Wine's settings exported.
# A Qt test (tst_*.exe) writes its log to a file that is shown afterwards:
# without a console, which Wine gives no program run this way, Qt Test
# would write it to the debugger only. Wine hands no QT_* variable on to
# Windows programs: a Qt platform has to be given as -platform. The program
# finds MODE in ZENTIRO_WINE_MODE.
# MODE root:     as root: Wine opens raw ICMP sockets.
#      datagram: without CAP_NET_RAW, net.ipv4.ping_group_range admitting
#                the program's group (Wine then sends ICMP through the
#                kernel's unprivileged ICMP sockets).
#      refused:  without CAP_NET_RAW, ping_group_range "1 0": no ICMP at all.
# RESPONDER, a Linux program (zentiro_echoresponder), is started beside it
# with the BEHAVIOUR arguments and must print "listening" once it answers;
# the kernel's own echo replies are then off.
#
# The namespace holds lo up with 127.1.2.3/24 added. The Wine prefix is made
# on first use under ZENTIRO_CACHE (/var/cache/zentiro); ZENTIRO_WINE_PATH
# names the folder of the DLLs the program needs (Qt's). Needs root: without
# a namespace the program does not run at all.
set -u

cache=${ZENTIRO_CACHE:-/var/cache/zentiro}
export WINEPREFIX="${ZENTIRO_WINEPREFIX:-$cache/wine64}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installers (nothing here needs .NET or HTML), and no
# debugger that would wait for a user when a program crashes.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export WINEARCH=win64

netns_name=wine-netns-run
# shellcheck source=tests/support/netns-common.sh
. "$(dirname "$0")/netns-common.sh"

unavailable() {
    netns_say "$1"
    exit 1
}

mode=${1:-}
program=${2:-}
case "$mode" in
root | datagram | refused) ;;
*)
    echo "usage: wine-netns-run.sh root|datagram|refused PROGRAM [ARGUMENT...] [-- RESPONDER [BEHAVIOUR...]]" >&2
    exit 2
    ;;
esac
[ -n "$program" ] || { echo "wine-netns-run: no program given" >&2; exit 2; }
command -v wine >/dev/null 2>&1 || unavailable "wine is missing (Debian packages wine, wine64)"

if [ "${ZENTIRO_WINE_STAGE:-}" != inside ]; then
    [ "$(id -u)" -eq 0 ] || unavailable "needs root for its namespace and Wine's private server folder"
    exec unshare -n -m env ZENTIRO_WINE_STAGE=inside bash "$0" "$@"
fi
shift 2

# The program's own arguments, then the responder's.
arguments=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    arguments+=("$1")
    shift
done
[ $# -gt 0 ] && shift

# Wine finds its server through a socket in /tmp/.wine-UID; a folder of our
# own keeps us from reaching a server in another namespace.
serverdir=/tmp/.wine-$(id -u)
mkdir -p "$serverdir"
mount -t tmpfs -o mode=0700 tmpfs "$serverdir" || unavailable "cannot mount a private $serverdir"

netns_add_test_address || exit 1

drop=
if [ "$mode" != root ]; then
    netns_admit_ping "$mode" || exit 1
    drop=netns_without_raw
fi

# The prefix is made once, by whichever run comes first. Its server runs as
# the program will (without CAP_NET_RAW where the mode says so) and has
# ended before the program starts its own.
mkdir -p "$cache"
(
    flock 9
    if [ ! -f "$WINEPREFIX/.zentiro-ready" ]; then
        rm -rf "$WINEPREFIX"
        $drop wine wineboot -i >/dev/null 2>&1
        $drop wineserver -w
        touch "$WINEPREFIX/.zentiro-ready"
    fi
) 9>"$cache/wine64.lock"
[ -f "$WINEPREFIX/.zentiro-ready" ] || unavailable "cannot make the Wine prefix $WINEPREFIX"

if [ -n "${ZENTIRO_WINE_PATH:-}" ]; then
    WINEPATH="Z:$(printf '%s' "$ZENTIRO_WINE_PATH" | tr / '\\')"
    export WINEPATH
fi

if [ $# -gt 0 ]; then
    netns_silence_kernel_echo || exit 1
    netns_start_responder "$@" || exit 1
fi

testlog=
case "$program" in
*/tst_*.exe | tst_*.exe)
    runner=wine
    testlog=$(mktemp) || unavailable "cannot make a temporary file"
    arguments+=(-o "$testlog,txt")
    ;;
*.exe | *.EXE) runner=wine ;;
*) runner= ;;
esac
ZENTIRO_NETNS=1 ZENTIRO_WINE_MODE=$mode $drop $runner "$program" "${arguments[@]}"
status=$?
if [ -n "$testlog" ]; then
    cat "$testlog"
    rm -f "$testlog"
fi
# Its server ends with it, before the namespace goes.
wineserver -k 2>/dev/null
wineserver -w
exit $status
