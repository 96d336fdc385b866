#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a test program on a private session bus made for it, so that what it
# registers and sends never reaches the desktop's own bus.
#
#   dbus-session-run.sh PROGRAM [ARGUMENT...]
#
# The bus (support/dbus-session.conf) activates nothing. dbus-run-session
# stops it when the program ends; a program that hangs is stopped, bus and
# all, after ZENTIRO_DBUS_RUN_LIMIT seconds (below CTest's own timeout).
set -u

here=$(cd "$(dirname "$0")" && pwd)
if ! command -v dbus-run-session >/dev/null 2>&1; then
    echo "dbus-session-run.sh: dbus-run-session not found; install the Debian package dbus-daemon" >&2
    exit 1
fi

# The program checks for this before it takes any name on the bus.
ZENTIRO_DBUS_SESSION=private
export ZENTIRO_DBUS_SESSION
exec timeout --kill-after=10 "${ZENTIRO_DBUS_RUN_LIMIT:-240}" \
    dbus-run-session --config-file="$here/dbus-session.conf" -- "$@"
