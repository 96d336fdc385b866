#!/bin/sh
# Runs a test program inside a private network namespace made for it, so that
# whatever it probes can only be the namespace's own loopback.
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
#
# Where no namespace can be made the test runs with ZENTIRO_NETNS=unavailable
# and its namespace cases skip.
set -u

if [ "${ZENTIRO_NETNS:-}" != 1 ]; then
    if [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; then
        exec unshare -n env ZENTIRO_NETNS=1 sh "$0" "$@"
    elif unshare -rn true 2>/dev/null; then
        exec unshare -rn env ZENTIRO_NETNS=1 sh "$0" "$@"
    fi
    echo "netns-run: cannot create a private network namespace here" >&2
    exec env ZENTIRO_NETNS=unavailable "$@"
fi

fail() {
    echo "netns-run: $*" >&2
    exec env ZENTIRO_NETNS=unavailable "$@"
}

command -v ip >/dev/null 2>&1 || fail "iproute2 (ip) is missing"

ip link set lo up || fail "cannot bring lo up"
ip addr add 127.1.2.3/24 dev lo || fail "cannot add 127.1.2.3/24 to lo"
echo 1 > /proc/sys/net/ipv4/icmp_echo_ignore_all || fail "cannot silence the kernel's echo replies"

pair() {
    ip link add "$1" type veth peer name "$2" || fail "cannot create veth links $1 and $2"
    ip link set "$1" addrgenmode none
    ip link set "$2" addrgenmode none
}
pair ztmix ztll
ip addr add 192.0.2.5/24 dev ztmix
ip addr add 169.254.7.9/16 dev ztmix
ip -6 addr add 2001:db8::5/64 dev ztmix nodad
ip addr add 169.254.8.1/16 dev ztll
ip -6 addr add 2001:db8:1::1/64 dev ztll nodad
ip link set ztmix up
ip link set ztll up
pair ztv6 ztnone
ip -6 addr add 2001:db8:2::1/64 dev ztv6 nodad
ip link set ztv6 up
ip link set ztnone up
pair ztdown ztdownp
ip addr add 192.0.2.77/24 dev ztdown

exec "$@"
