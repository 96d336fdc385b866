#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a test program inside a private network and mount namespace made for
# it, where /etc/hosts is the given file and no name server answers: the
# system resolver's names are the file's alone.
#
#   netns-hosts-run.sh HOSTS PROGRAM [ARGUMENT...]
#
# The namespace holds lo up with 127.1.2.3/24 and fd00:5a::1/64 (nodad) added,
# the kernel's own IPv4 echo replies switched off (it answers IPv6 ones). The
# IPv6 address makes it a dual-stack host to the resolver, which otherwise
# leaves out a name's IPv6 addresses. Where it cannot be made the program runs with
# ZENTIRO_NETNS=unavailable and its namespace cases skip.
set -u

netns_name=netns-hosts-run
. "$(dirname "$0")/netns-common.sh"

[ $# -gt 1 ] || { echo "usage: netns-hosts-run.sh HOSTS PROGRAM [ARGUMENT...]" >&2; exit 2; }

hosts=$1
shift

unavailable() {
    netns_say "$1"
    shift
    exec env ZENTIRO_NETNS=unavailable "$@"
}

if ! netns_inside; then
    option=$(netns_unshare_option) || unavailable "cannot create a private network namespace here" "$@"
    # The same namespaces with a mount namespace of their own.
    exec unshare "$option" -m env ZENTIRO_NETNS_STAGE=inside \
        ZENTIRO_NETNS_OUTER="$(readlink /proc/self/ns/net)" sh "$0" "$hosts" "$@"
fi
netns_forget_marks

mount --bind "$hosts" /etc/hosts || unavailable "cannot put $hosts over /etc/hosts" "$@"
# A name server on the namespace's loopback that nobody runs: asked, it
# refuses at once, and nothing leaves the namespace.
resolv=$(mktemp) || unavailable "cannot make a temporary file" "$@"
printf 'nameserver 127.1.2.53\noptions timeout:1 attempts:1\n' > "$resolv"
if [ -e /etc/resolv.conf ]; then
    mount --bind "$resolv" /etc/resolv.conf || unavailable "cannot replace /etc/resolv.conf" "$@"
fi
netns_setup_loopback || unavailable "cannot set up the loopback" "$@"
ip -6 addr add fd00:5a::1/64 dev lo nodad || unavailable "cannot add fd00:5a::1 to lo" "$@"
ZENTIRO_NETNS=1 "$@"
status=$?
rm -f "$resolv"
exit $status
