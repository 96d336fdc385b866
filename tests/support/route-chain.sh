#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a test program in a private network namespace at the start of a
# routed chain of namespaces, all made for the run and gone after it:
#
#   route-chain.sh PROGRAM [ARGUMENT...]
#   route-chain.sh in NODE COMMAND...     (from the program: run in r1, r2, r2b, r3, target)
#   route-chain.sh --routers N PROGRAM [ARGUMENT...]
#                                         a straight chain of N routers (1 to 29)
#                                         instead, for a trace of N + 1 hops:
#   host 198.51.100.1 -- .2 r1 .5 -- .6 r2 .9 -- ... rN .4N+1 -- .4N+2 target
#
#   host 192.0.2.1 -- 192.0.2.2 r1 198.51.100.1 -- 198.51.100.2 r2 203.0.113.1 -- 203.0.113.2 r3
#                               r1 198.51.100.5 -- 198.51.100.6 r2b 203.0.113.9 -- 203.0.113.10 r3
#   r3 203.0.113.5 -- 203.0.113.6 target
#
# r1 routes 203.0.113.0/24 through r2; r2b is the parallel path a test may
# switch to. The way back always runs through r2. Routers forward, limit no
# ICMP rate and filter no reverse path. Each node is a process of its own
# (sleep) in its own namespace, made from inside the program's private one,
# so nothing reaches the machine's network. The program gets
# ZENTIRO_NETNS=1 and ZENTIRO_ROUTE_CHAIN (this script) and
# ZENTIRO_ROUTE_CHAIN_DIR (the nodes' process ids); ZENTIRO_NETNS=unavailable
# where no namespace can be made.
set -u

netns_name=route-chain
# shellcheck source=tests/support/netns-common.sh
. "$(dirname "$0")/netns-common.sh"

if [ "${1:-}" = in ]; then
    [ $# -ge 3 ] || { echo "usage: route-chain.sh in NODE COMMAND..." >&2; exit 2; }
    node_pid=$(cat "$ZENTIRO_ROUTE_CHAIN_DIR/$2") || exit 2
    shift 2
    exec nsenter -t "$node_pid" -n "$@"
fi

routers=0
if [ "${1:-}" = --routers ]; then
    routers=${2:-}
    case "$routers" in
    [1-9] | [12][0-9]) ;;
    *) echo "route-chain.sh: --routers takes 1 to 29" >&2; exit 2 ;;
    esac
    shift 2
fi
[ $# -gt 0 ] || { echo "usage: route-chain.sh [--routers N] PROGRAM [ARGUMENT...]" >&2; exit 2; }

if ! netns_inside; then
    if [ "$routers" -gt 0 ]; then
        netns_enter "$0" --routers "$routers" "$@"
    else
        netns_enter "$0" "$@"
    fi
    exec env ZENTIRO_NETNS=unavailable "$@"
fi
netns_forget_marks

chain_dir=$(mktemp -d) || exit 2
chain_pids=
cleanup() {
    for chain_pid in $chain_pids; do
        kill "$chain_pid" 2>/dev/null
    done
    rm -rf "$chain_dir"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

own_ns=$(readlink /proc/self/ns/net)

# node NAME: a process in a namespace of its own, ready once it is inside.
# It dies with this script, even one killed at a time-out.
node() {
    unshare -n setpriv --pdeathsig KILL sleep 100000 &
    node_pid=$!
    chain_pids="$chain_pids $node_pid"
    for _ in $(seq 200); do
        if [ "$(readlink /proc/$node_pid/ns/net 2>/dev/null)" != "$own_ns" ] \
            && [ -n "$(readlink /proc/$node_pid/ns/net 2>/dev/null)" ]; then
            echo "$node_pid" > "$chain_dir/$1"
            in_node "$1" ip link set lo up
            return
        fi
        sleep 0.05
    done
    netns_say "cannot make the namespace of $1"
    return 1
}

in_node() {
    in_name=$1
    shift
    if [ "$in_name" = host ]; then
        "$@"
    else
        nsenter -t "$(cat "$chain_dir/$in_name")" -n "$@"
    fi
}

# link NODE_A IF_A ADDRESS_A NODE_B IF_B ADDRESS_B: a veth pair between them.
link() {
    netns_try "cannot create $2-$5" ip link add "$2" type veth peer name "$5" || return 1
    [ "$1" = host ] || ip link set "$2" netns "$(cat "$chain_dir/$1")" || return 1
    ip link set "$5" netns "$(cat "$chain_dir/$4")" || return 1
    in_node "$1" ip addr add "$3" dev "$2" && in_node "$1" ip link set "$2" up \
        && in_node "$4" ip addr add "$6" dev "$5" && in_node "$4" ip link set "$5" up
}

router() {
    in_node "$1" sh -c 'echo 1 > /proc/sys/net/ipv4/ip_forward
        echo 0 > /proc/sys/net/ipv4/icmp_ratelimit
        for f in /proc/sys/net/ipv4/conf/*/rp_filter; do echo 0 > "$f"; done'
}

build() {
    ip link set lo up || return 1
    for name in r1 r2 r2b r3 target; do node "$name" || return 1; done
    link host h1 192.0.2.1/24 r1 r1h 192.0.2.2/24 \
        && link r1 r1a 198.51.100.1/30 r2 r2a 198.51.100.2/30 \
        && link r1 r1b 198.51.100.5/30 r2b r2ba 198.51.100.6/30 \
        && link r2 r2c 203.0.113.1/30 r3 r3a 203.0.113.2/30 \
        && link r2b r2bc 203.0.113.9/30 r3 r3b 203.0.113.10/30 \
        && link r3 r3t 203.0.113.5/30 target tr 203.0.113.6/30 || return 1
    for name in r1 r2 r2b r3; do router "$name" || return 1; done
    ip route add 198.51.100.0/24 via 192.0.2.2 \
        && ip route add 203.0.113.0/24 via 192.0.2.2 \
        && in_node r1 ip route add 203.0.113.0/24 via 198.51.100.2 \
        && in_node r2 ip route add 192.0.2.0/24 via 198.51.100.1 \
        && in_node r2 ip route add 203.0.113.4/30 via 203.0.113.2 \
        && in_node r2b ip route add 192.0.2.0/24 via 198.51.100.5 \
        && in_node r2b ip route add 203.0.113.4/30 via 203.0.113.10 \
        && in_node r3 ip route add 192.0.2.0/24 via 203.0.113.1 \
        && in_node r3 ip route add 198.51.100.0/24 via 203.0.113.1 \
        && in_node target ip route add default via 203.0.113.5 \
        && echo "0 2147483647" > /proc/sys/net/ipv4/ping_group_range
}

# The straight chain: link i (0 to N) is 198.51.100.4i/30, the host or
# router i at .4i+1, router i+1 or the target at .4i+2. Each router sends
# the host's /30 back and everything else on.
build_straight() {
    ip link set lo up || return 1
    for i in $(seq "$routers"); do node "r$i" || return 1; done
    node target || return 1
    for i in $(seq 0 "$routers"); do
        if [ "$i" -eq 0 ]; then near=host; else near=r$i; fi
        if [ "$i" -eq "$routers" ]; then far=target; else far=r$((i + 1)); fi
        link "$near" "l${i}a" "198.51.100.$((4 * i + 1))/30" "$far" "l${i}b" "198.51.100.$((4 * i + 2))/30" \
            || return 1
    done
    ip route add 198.51.100.0/24 via 198.51.100.2 || return 1
    for i in $(seq "$routers"); do
        router "r$i" || return 1
        if [ "$i" -gt 1 ]; then
            in_node "r$i" ip route add 198.51.100.0/30 via "198.51.100.$((4 * i - 3))" || return 1
        fi
        if [ "$i" -lt "$routers" ]; then
            in_node "r$i" ip route add default via "198.51.100.$((4 * i + 2))" || return 1
        fi
    done
    in_node target ip route add default via "198.51.100.$((4 * routers + 1))" \
        && echo "0 2147483647" > /proc/sys/net/ipv4/ping_group_range
}

if [ "$routers" -gt 0 ]; then
    build=build_straight
else
    build=build
fi
if $build; then
    env ZENTIRO_NETNS=1 ZENTIRO_ROUTE_CHAIN="$0" ZENTIRO_ROUTE_CHAIN_DIR="$chain_dir" "$@"
else
    netns_say "cannot build the chain"
    env ZENTIRO_NETNS=unavailable "$@"
fi
