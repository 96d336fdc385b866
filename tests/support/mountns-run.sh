#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a test program inside a private mount namespace with a small tmpfs of
# its own, so that it can fill that disk or make it read-only without
# touching any file system outside.
#
#   mountns-run.sh PROGRAM [ARGUMENT...]
#
# The program gets ZENTIRO_MOUNTNS=1 and ZENTIRO_MOUNTNS_TMPFS, the folder of
# a 64 KiB tmpfs that it may remount ("mount -o remount,ro FOLDER"); the
# folder, made under ${TMPDIR:-/tmp}, is removed afterwards. Where no
# namespace can be made the program runs with ZENTIRO_MOUNTNS=unavailable
# and its tmpfs cases skip.
set -u

say() {
    echo "mountns-run: $*" >&2
}

[ $# -gt 0 ] || { echo "usage: mountns-run.sh PROGRAM [ARGUMENT...]" >&2; exit 2; }

# Only a namespace this script made counts, not marks inherited by accident.
inside() {
    [ "${ZENTIRO_MOUNTNS_STAGE:-}" = inside ] && [ -n "${ZENTIRO_MOUNTNS_OUTER:-}" ] \
        && [ "$(readlink /proc/self/ns/mnt)" != "$ZENTIRO_MOUNTNS_OUTER" ]
}

if ! inside; then
    # -m as root, -rm through an unprivileged user namespace; both keep
    # mounts made inside from reaching the outer namespace.
    if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
        option=-m
    elif unshare -rm true 2>/dev/null; then
        option=-rm
    else
        say "cannot create a private mount namespace here"
        exec env ZENTIRO_MOUNTNS=unavailable "$@"
    fi
    exec unshare "$option" env ZENTIRO_MOUNTNS_STAGE=inside \
        ZENTIRO_MOUNTNS_OUTER="$(readlink /proc/self/ns/mnt)" sh "$0" "$@"
fi
unset ZENTIRO_MOUNTNS_STAGE ZENTIRO_MOUNTNS_OUTER

folder=$(mktemp -d "${TMPDIR:-/tmp}/zentiro-mountns.XXXXXX") || {
    say "cannot make a folder for the tmpfs"
    exec env ZENTIRO_MOUNTNS=unavailable "$@"
}
if ! mount -t tmpfs -o size=64k,mode=0755 zentiro-test "$folder"; then
    say "cannot mount a tmpfs on $folder"
    rmdir "$folder"
    exec env ZENTIRO_MOUNTNS=unavailable "$@"
fi
# Also when a time limit ends the run; the namespace goes with its last
# process, the folder outside it would stay.
trap 'umount "$folder" && rmdir "$folder"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
env ZENTIRO_MOUNTNS=1 ZENTIRO_MOUNTNS_TMPFS="$folder" "$@"
