#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a test program inside a private network namespace made for it, so that
# whatever it probes can only be the namespace's own loopback.
#
#   netns-run.sh PROGRAM [ARGUMENT...]
#
# The namespace holds: lo up with 127.1.2.3/24 added, the kernel's own echo
# replies switched off (the tests answer echo requests themselves), and veth
# links for the interface list (no automatic IPv6 link-local addresses):
#   ztmix  up:   192.0.2.5/24, 169.254.7.9/16, 2001:db8::5/64
#   ztll   up:   169.254.8.1/16, 2001:db8:1::1/64   (peer of ztmix)
#   ztv6   up:   2001:db8:2::1/64
#   ztnone up:   no address                        (peer of ztv6)
#   ztdown down: 192.0.2.77/24, and its peer ztdownp, down too
# Nothing is ever sent to the veth addresses; only loopback is probed.
# net.ipv4.ping_group_range stays as a new namespace has it ("1 0": no group
# may open the ICMP datagram socket) unless ZENTIRO_NETNS_PING_GROUPS gives
# another range, e.g. "0 2147483647" as most systems set it.
#
# Where no namespace can be made the program runs with ZENTIRO_NETNS=unavailable
# and its namespace cases skip.
set -u

netns_name=netns-run
# shellcheck source=tests/support/netns-common.sh
. "$(dirname "$0")/netns-common.sh"

# A veth pair without automatic IPv6 link-local addresses.
pair() {
    netns_try "cannot create veth links $1 and $2" ip link add "$1" type veth peer name "$2" \
        && netns_try "cannot stop address generation on $1" ip link set "$1" addrgenmode none \
        && netns_try "cannot stop address generation on $2" ip link set "$2" addrgenmode none
}

# netns_try for ip: IP ARGUMENTS... with the failing command as the reason.
ip_or_say() {
    netns_try "failed: ip $*" ip "$@"
}

links() {
    pair ztmix ztll \
        && ip_or_say addr add 192.0.2.5/24 dev ztmix \
        && ip_or_say addr add 169.254.7.9/16 dev ztmix \
        && ip_or_say -6 addr add 2001:db8::5/64 dev ztmix nodad \
        && ip_or_say addr add 169.254.8.1/16 dev ztll \
        && ip_or_say -6 addr add 2001:db8:1::1/64 dev ztll nodad \
        && ip_or_say link set ztmix up \
        && ip_or_say link set ztll up \
        && pair ztv6 ztnone \
        && ip_or_say -6 addr add 2001:db8:2::1/64 dev ztv6 nodad \
        && ip_or_say link set ztv6 up \
        && ip_or_say link set ztnone up \
        && pair ztdown ztdownp \
        && ip_or_say addr add 192.0.2.77/24 dev ztdown
}

[ $# -gt 0 ] || { echo "usage: netns-run.sh PROGRAM [ARGUMENT...]" >&2; exit 2; }

if ! netns_inside; then
    netns_enter "$0" "$@"
    exec env ZENTIRO_NETNS=unavailable "$@"
fi
netns_forget_marks

ping_groups() {
    [ -z "${ZENTIRO_NETNS_PING_GROUPS:-}" ] \
        || echo "$ZENTIRO_NETNS_PING_GROUPS" > /proc/sys/net/ipv4/ping_group_range || {
            netns_say "cannot set net.ipv4.ping_group_range to $ZENTIRO_NETNS_PING_GROUPS"
            return 1
        }
}

if netns_setup_loopback && links && ping_groups; then
    exec env ZENTIRO_NETNS=1 "$@"
fi
exec env ZENTIRO_NETNS=unavailable "$@"
