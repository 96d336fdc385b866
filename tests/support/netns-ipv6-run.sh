#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a test program inside a private network namespace made for IPv6
# probing, beside a second namespace of its own at the far end of a veth.
#
#   netns-ipv6-run.sh PROGRAM [ARGUMENT...]
#
# The namespace holds lo up with 127.1.2.3/24, ::1 and the ULA prefix
# fd00:7a::/64 (fd00:7a::1 to fd00:7a::9, nodad), the kernel's echo replies
# off for IPv4 and IPv6 (the test answers echo requests itself), and the veth
# zt6near with fe80::1/64 (nodad), whose peer zt6far in the second namespace
# holds fe80::2/64 and answers echo requests with its kernel. Nothing leaves
# the two namespaces. net.ipv4.ping_group_range (which admits the ICMPv6
# datagram socket too) is set from ZENTIRO_NETNS_PING_GROUPS where given.
# The program learns the far end's interface from ZENTIRO_NETNS_ZONE.
#
# Where this cannot be set up the program runs with ZENTIRO_NETNS=unavailable
# and its namespace cases skip.
set -u

netns_name=netns-ipv6-run
# shellcheck source=tests/support/netns-common.sh
. "$(dirname "$0")/netns-common.sh"

ula_hosts="1 2 3 4 5 6 7 8 9"

[ $# -gt 0 ] || { echo "usage: netns-ipv6-run.sh PROGRAM [ARGUMENT...]" >&2; exit 2; }

if ! netns_inside; then
    netns_enter "$0" "$@"
    exec env ZENTIRO_NETNS=unavailable "$@"
fi
netns_forget_marks

far=

stop_far() {
    if [ -n "$far" ]; then
        kill "$far" 2>/dev/null
        wait "$far" 2>/dev/null
        far=
    fi
}

ip_or_say() {
    netns_try "failed: ip $*" ip "$@"
}

loopback6() {
    netns_try "cannot silence the kernel's ICMPv6 echo replies" \
        sh -c 'echo 1 > /proc/sys/net/ipv6/icmp/echo_ignore_all' || return 1
    for host in $ula_hosts; do
        ip_or_say -6 addr add "fd00:7a::$host/64" dev lo nodad || return 1
    done
}

# in_far COMMAND...: runs the command in the far namespace.
in_far() {
    nsenter --net="/proc/$far/ns/net" "$@"
}

# The far namespace: a process that only holds it, and the veth into it.
far_end() {
    unshare -n sleep 3600 &
    far=$!
    trap stop_far EXIT
    netns_tries=0
    until [ "$(readlink "/proc/$far/ns/net" 2>/dev/null)" != "$(readlink /proc/self/ns/net)" ]; do
        [ $netns_tries -lt 100 ] || { netns_say "the far namespace did not start"; return 1; }
        netns_tries=$((netns_tries + 1))
        sleep 0.05
    done
    ip_or_say link add zt6near type veth peer name zt6far \
        && ip_or_say link set zt6near addrgenmode none \
        && ip_or_say link set zt6far addrgenmode none \
        && ip_or_say link set zt6far netns "$far" \
        && ip_or_say -6 addr add fe80::1/64 dev zt6near nodad \
        && ip_or_say link set zt6near up \
        && netns_try "cannot set up zt6far" in_far ip -6 addr add fe80::2/64 dev zt6far nodad \
        && netns_try "cannot bring zt6far up" in_far ip link set zt6far up \
        && netns_try "cannot bring the far lo up" in_far ip link set lo up
}

ping_groups() {
    [ -z "${ZENTIRO_NETNS_PING_GROUPS:-}" ] \
        || echo "$ZENTIRO_NETNS_PING_GROUPS" > /proc/sys/net/ipv4/ping_group_range || {
            netns_say "cannot set net.ipv4.ping_group_range to $ZENTIRO_NETNS_PING_GROUPS"
            return 1
        }
}

if netns_setup_loopback && loopback6 && far_end && ping_groups; then
    env ZENTIRO_NETNS=1 ZENTIRO_NETNS_ZONE=zt6near "$@"
    status=$?
    stop_far
    exit $status
fi
stop_far
exec env ZENTIRO_NETNS=unavailable "$@"
