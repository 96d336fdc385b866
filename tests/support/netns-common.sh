# SPDX-License-Identifier: MIT
# shellcheck shell=sh
# Namespace set-up shared by netns-run.sh, netns-unprivileged-run.sh,
# wine-netns-run.sh (and tools/setup.sh, tools/check-deb-install.sh);
# sourced, not run. Every function
# that can fail says why on stderr, prefixed with $netns_name, and returns
# non-zero. Their variables start with netns_, as sh has no local ones.

netns_name=${netns_name:-netns}

netns_say() {
    echo "$netns_name: $*" >&2
}

# netns_try WHY COMMAND...: runs the command; if it fails, says why and fails.
netns_try() {
    netns_why=$1
    shift
    "$@" || {
        netns_say "$netns_why"
        return 1
    }
}

# Prints the unshare option that makes a private network namespace here: -n
# as root, -rn through an unprivileged user namespace. Fails if neither works.
netns_unshare_option() {
    if [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; then
        printf '%s\n' -n
    elif unshare -rn true 2>/dev/null; then
        printf '%s\n' -rn
    else
        return 1
    fi
}

# netns_enter SCRIPT ARGS...: runs the script again inside a new network
# namespace, where netns_inside is true. Returns, having said why, only where
# no namespace can be made.
netns_enter() {
    netns_option=$(netns_unshare_option) || {
        netns_say "cannot create a private network namespace here"
        return 1
    }
    exec unshare "$netns_option" env ZENTIRO_NETNS_STAGE=inside \
        ZENTIRO_NETNS_OUTER="$(readlink /proc/self/ns/net)" sh "$@"
}

# True in a namespace that netns_enter made: the marks alone, inherited by
# accident, never make the namespace it started from count as one.
netns_inside() {
    [ "${ZENTIRO_NETNS_STAGE:-}" = inside ] && [ -n "${ZENTIRO_NETNS_OUTER:-}" ] \
        && [ "$(readlink /proc/self/ns/net)" != "$ZENTIRO_NETNS_OUTER" ]
}

# Drops the marks, so that what runs in the namespace makes its own.
netns_forget_marks() {
    unset ZENTIRO_NETNS_STAGE ZENTIRO_NETNS_OUTER
}

# The test address: the new namespace's loopback up, with 127.1.2.3/24, the
# only subnet that tests probe.
netns_add_test_address() {
    command -v ip >/dev/null 2>&1 || {
        netns_say "iproute2 (ip) is missing"
        return 1
    }
    netns_try "cannot bring lo up" ip link set lo up || return 1
    netns_try "cannot add 127.1.2.3/24 to lo" ip addr add 127.1.2.3/24 dev lo
}

# The kernel's own echo replies off: the tests answer echo requests themselves.
netns_silence_kernel_echo() {
    echo 1 > /proc/sys/net/ipv4/icmp_echo_ignore_all || {
        netns_say "cannot silence the kernel's echo replies"
        return 1
    }
}

netns_setup_loopback() {
    netns_add_test_address && netns_silence_kernel_echo
}

# netns_admit_ping datagram|refused: who may open the kernel's unprivileged
# ICMP sockets in the namespace: group 0 (the tests' own), or nobody ("1 0").
netns_admit_ping() {
    case "$1" in
    datagram) netns_range="0 0" ;;
    *) netns_range="1 0" ;;
    esac
    echo "$netns_range" > /proc/sys/net/ipv4/ping_group_range || {
        netns_say "cannot set net.ipv4.ping_group_range to $netns_range"
        return 1
    }
}

# netns_without_raw COMMAND...: runs the command without the raw-socket right
# (CAP_NET_RAW), out of its bounding set too, so nothing it starts regains it.
netns_without_raw() {
    setpriv --inh-caps=-all --bounding-set=-net_raw -- "$@"
}

# netns_start_responder RESPONDER [BEHAVIOUR...]: starts the echo responder
# in the background and waits until it prints "listening". It is stopped on
# exit; before an exec, call netns_stop_responder.
netns_start_responder() {
    netns_log=$(mktemp) || {
        netns_say "cannot make a temporary file"
        return 1
    }
    "$@" > "$netns_log" &
    netns_responder=$!
    trap netns_stop_responder EXIT
    netns_tries=0
    until grep -qx listening "$netns_log"; do
        if ! kill -0 "$netns_responder" 2>/dev/null || [ $netns_tries -ge 100 ]; then
            netns_say "the echo responder did not start"
            return 1
        fi
        netns_tries=$((netns_tries + 1))
        sleep 0.1
    done
}

netns_stop_responder() {
    if [ -n "${netns_responder:-}" ]; then
        kill "$netns_responder" 2>/dev/null
        wait "$netns_responder" 2>/dev/null
        netns_responder=
    fi
    if [ -n "${netns_log:-}" ]; then
        rm -f "$netns_log"
        netns_log=
    fi
}
