#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a test program without CAP_NET_RAW inside a private network namespace
# made for it, the echo responder (which needs the capability) beside it in a
# process of its own.
#
#   netns-unprivileged-run.sh MODE TEST [RESPONDER [BEHAVIOUR...]]
#
# MODE datagram: net.ipv4.ping_group_range admits the test's group, so only
#                the unprivileged ICMP datagram socket can be opened.
# MODE refused:  ping_group_range "1 0": no ICMP socket at all.
# RESPONDER is started with the BEHAVIOUR arguments and must print
# "listening" once it answers.
#
# The namespace holds lo up with 127.1.2.3/24 added and the kernel's own echo
# replies switched off. The test runs as root (of a user namespace, where
# made without root) without CAP_NET_RAW. Where this cannot be set up the test
# runs with ZENTIRO_NETNS=unavailable and skips.
set -u

netns_name=netns-unprivileged-run
# shellcheck source=tests/support/netns-common.sh
. "$(dirname "$0")/netns-common.sh"

unavailable() {
    [ $# -eq 0 ] || netns_say "$1"
    netns_stop_responder
    exec env ZENTIRO_NETNS=unavailable "$program"
}

mode=${1:-}
program=${2:-}
case "$mode" in
datagram | refused) ;;
*)
    echo "usage: netns-unprivileged-run.sh datagram|refused TEST [RESPONDER [BEHAVIOUR...]]" >&2
    exit 2
    ;;
esac
[ -n "$program" ] || { echo "netns-unprivileged-run: no test given" >&2; exit 2; }

if ! netns_inside; then
    command -v setpriv >/dev/null 2>&1 || unavailable "setpriv (util-linux) is missing"
    netns_enter "$0" "$@"
    unavailable
fi
netns_forget_marks
shift 2

netns_setup_loopback || unavailable

# The test stays root (of the namespace) but without CAP_NET_RAW: dropping to
# another user would also lose access to a build tree under a private home.
if ! netns_admit_ping "$mode" 2>/dev/null; then
    # A user namespace cannot write "1 0" (group 1 is not mapped there), but
    # a new namespace starts with it; the test checks what it gets.
    [ "$mode" = refused ] || unavailable "cannot set net.ipv4.ping_group_range for $mode"
fi
netns_without_raw true 2>/dev/null || unavailable "setpriv cannot drop CAP_NET_RAW here"
netns_without_raw test -x "$program" || unavailable "$program is not executable without privileges"

if [ $# -gt 0 ]; then
    netns_start_responder "$@" || unavailable
fi

ZENTIRO_NETNS=1 netns_without_raw "$program"
status=$?
exit $status
