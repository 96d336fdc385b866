#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks the headless service's systemd unit with systemd-analyze verify, the
# program path replaced by the build's, and that it keeps its confinement.
# usage: unit-check.sh UNIT PROGRAM
# Skips (exit 77) without systemd-analyze unless ZENTIRO_REQUIRE_TOOLS is set.
set -eu
unit=$1
program=$2

if ! command -v systemd-analyze >/dev/null 2>&1; then
    if [ -n "${ZENTIRO_REQUIRE_TOOLS:-}" ]; then
        echo "systemd-analyze is missing (package systemd)"; exit 1
    fi
    echo "systemd-analyze is missing: skipped"; exit 77
fi

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
copy=$dir/$(basename "$unit")
sed "s|^ExecStart=/usr/bin/zentiro |ExecStart=$program |" "$unit" > "$copy"
grep -q "^ExecStart=$program --headless " "$copy" || { echo "ExecStart is not /usr/bin/zentiro --headless ..."; exit 1; }

# Unknown keys are only warnings to verify: any output is a failure here.
# man pages are not installed beside the build.
output=$(systemd-analyze verify --man=no "$copy" 2>&1) || { echo "$output"; exit 1; }
[ -z "$output" ] || { echo "$output"; exit 1; }

for setting in \
    "ExecStart=/usr/bin/zentiro --headless --metrics-listen 127.0.0.1:9469 --store /var/lib/zentiro /etc/zentiro/targets.txt" \
    StateDirectory=zentiro \
    DynamicUser=yes AmbientCapabilities=CAP_NET_RAW CapabilityBoundingSet=CAP_NET_RAW \
    NoNewPrivileges=yes ProtectSystem=strict ProtectHome=yes PrivateTmp=yes PrivateDevices=yes \
    "RestrictAddressFamilies=AF_INET AF_INET6 AF_NETLINK AF_UNIX" \
    ProtectKernelTunables=yes ProtectKernelModules=yes ProtectControlGroups=yes \
    RestrictNamespaces=yes LockPersonality=yes MemoryDenyWriteExecute=yes \
    SystemCallArchitectures=native; do
    grep -qxF "$setting" "$unit" || { echo "missing: $setting"; exit 1; }
done
echo "unit verified: $unit"
