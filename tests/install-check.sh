#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the build into a temporary prefix and checks what lands there.
# usage: install-check.sh BUILD_DIR
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

output=$(cmake --install "$build" --prefix "$prefix")
echo "$output"

for file in bin/zentiro share/applications/org.example.zentiro.desktop \
            share/metainfo/org.example.zentiro.metainfo.xml \
            share/man/man1/zentiro.1.gz \
            share/icons/hicolor/scalable/apps/zentiro.svg \
            share/icons/hicolor/128x128/apps/zentiro.png; do
    [ -f "$prefix/$file" ] || { echo "missing: $file"; exit 1; }
done
[ -x "$prefix/bin/zentiro" ] || { echo "bin/zentiro is not executable"; exit 1; }

desktop-file-validate "$prefix/share/applications/org.example.zentiro.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/org.example.zentiro.metainfo.xml"
gzip -t "$prefix/share/man/man1/zentiro.1.gz"

# The capability is granted where the installer may, and reported where not.
if [ "$(id -u)" -eq 0 ] && command -v getcap >/dev/null 2>&1; then
    getcap "$prefix/bin/zentiro" | grep -q cap_net_raw || {
        echo "cap_net_raw not granted although installing as root"; exit 1; }
else
    echo "$output" | grep -q -e "Granted cap_net_raw" -e "Could not grant" -e "setcap not found" || {
        echo "the installer said nothing about the capability"; exit 1; }
fi
echo "install layout ok"
