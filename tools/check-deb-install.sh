#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs a Zentiro package into a clean Debian 12 root and checks it there:
#
#   sh tools/check-deb-install.sh build-deb/zentiro_<version>_amd64.deb
#
# 1. A minimal bookworm root made with debootstrap, kept in the cache
#    (ZENTIRO_CACHE, /var/cache/zentiro) and reused; a copy of it gets the
#    updates, the test's own tools (Xvfb, xdotool) and an ordinary user, also
#    kept. Downloaded packages are kept there too.
# 2. Each run works on an overlay of that root, so the root stays clean:
#    apt install ./the.deb, the capability is checked, the program starts
#    with the offscreen platform, and then, as the ordinary user, inside a
#    private network namespace whose ICMP sockets only the capability opens,
#    it is driven under Xvfb with xdotool: a click on the add button puts the
#    chosen loopback address in the table, a click on start probes it, and
#    the kernel's echo reply must show as `Buffer for "127.x.y.z" : (N)` on
#    the program's standard error.
# 3. apt purge, and the root's file list must be as it was with only the
#    package's dependencies installed; nothing may be named after it.
#
# Needs root (debootstrap, chroot, mounts, namespaces). Only 127.0.0.0/8 is
# ever probed: the namespace has nothing but its loopback.
set -eu
cd "$(dirname "$0")/.."

[ $# -eq 1 ] && [ -f "$1" ] || { echo "usage: sh tools/check-deb-install.sh PACKAGE.deb" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "check-deb-install: needs root" >&2; exit 2; }
deb=$(realpath "$1")
repo=$(pwd)

sh tools/setup.sh packages debootstrap iproute2 util-linux

cache=${ZENTIRO_CACHE:-/var/cache/zentiro}
minbase=$cache/bookworm-minbase
# Bump the number when the preparation below changes.
prepared=$cache/bookworm-prober-v3
archives=$cache/bookworm-apt-archives
user=prober
mkdir -p "$cache" "$archives"

# One run at a time: the roots and the package cache are shared.
exec 9>"$cache/check-deb-install.lock"
flock 9

# Never removes a tree that still has something mounted below it: a bind
# mount of /dev would go with it.
remove_tree() {
    if grep -q " $1/" /proc/self/mounts; then
        echo "check-deb-install: $1 still has mounts; left in place" >&2
        return 1
    fi
    rm -rf "$1"
}

mounted=""
work=""
cleanup() {
    status=$?
    # The driver's Xvfb and program, should it have been cut short.
    if [ -n "$work" ] && [ -f "$work/root/tmp/zentiro-drive/pids" ]; then
        for pid in $(cat "$work/root/tmp/zentiro-drive/pids"); do
            case $(cat /proc/"$pid"/comm 2>/dev/null) in
            Xvfb | zentiro) kill -9 "$pid" ;;
            esac
        done
        sleep 0.5
    fi
    for point in $mounted; do
        umount "$point" 2>/dev/null || umount -l "$point" || true
    done
    [ -z "$work" ] || remove_tree "$work" || true
    exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Mounts are undone in the reverse order of this list.
mount_into() {
    mount "$@"
    eval "point=\${$#}"
    mounted="$point $mounted"
}

enter() {
    root=$1
    mount_into -t proc proc "$root/proc"
    mount_into --bind /dev "$root/dev"
    mount_into --bind /dev/pts "$root/dev/pts"
    mount_into --bind "$archives" "$root/var/cache/apt/archives"
}

leave() {
    for point in $mounted; do
        umount "$point"
    done
    mounted=""
}

in_root() {
    chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 "$@"
}

# Debian's own mirror, as this machine's apt uses it.
mirror=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
mirror=${mirror:-http://deb.debian.org/debian}

if [ ! -d "$minbase" ]; then
    echo "== debootstrap bookworm (minbase) from $mirror into $minbase"
    remove_tree "$minbase.partial"
    debootstrap --variant=minbase bookworm "$minbase.partial" "$mirror" >"$cache/debootstrap.log" 2>&1 \
        || { tail -20 "$cache/debootstrap.log" >&2; exit 1; }
    mv "$minbase.partial" "$minbase"
fi

if [ ! -d "$prepared" ]; then
    echo "== preparing $prepared"
    remove_tree "$prepared.partial"
    cp -a "$minbase" "$prepared.partial"
    root=$prepared.partial
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/"
        rm -f "$root/etc/apt/sources.list"
    fi
    enter "$root"
    in_root apt-get update -qq
    in_root apt-get dist-upgrade -y -qq >/dev/null
    # Xvfb and its keymap compiler, and xdotool to press the buttons.
    in_root apt-get install -y -qq --no-install-recommends \
        xvfb xauth x11-xkb-utils xkb-data xdotool >/dev/null
    in_root useradd --create-home --shell /bin/sh "$user"
    leave
    mv "$prepared.partial" "$prepared"
fi

work=$(mktemp -d /var/tmp/zentiro-deb-check.XXXXXX)
mkdir "$work/upper" "$work/work" "$work/root"
root=$work/root
mount_into -t overlay overlay -o "lowerdir=$prepared,upperdir=$work/upper,workdir=$work/work" "$root"
enter "$root"

# Everything but what apt, dpkg and the test user change as a matter of course.
snapshot() {
    in_root find / -xdev \
        \( -path /tmp -o -path /var/tmp -o -path /run -o -path /home -o -path /root \
           -o -path /var/cache -o -path /var/log -o -path /var/lib/apt -o -path /var/lib/dpkg \) -prune \
        -o -printf '%y %m %u:%g %p\n' | LC_ALL=C sort
}

# The package's dependencies and recommendations first, so that what the
# package itself leaves behind can be told from what they leave (their own
# first installation writes /etc/machine-id, for one).
echo "== dependencies of $(basename "$deb")"
in_root apt-get update -qq
needs=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
[ -z "$recommends" ] || needs="$needs, $recommends"
in_root apt-get satisfy -y -q "$needs" >"$work/satisfy.log" 2>&1 \
    || { cat "$work/satisfy.log" >&2; exit 1; }
sed -n '/NEW packages/,/upgraded,/p' "$work/satisfy.log"
snapshot >"$work/before"

echo "== apt install ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
in_root apt-get install -y -q "/tmp/$(basename "$deb")" >"$work/install.log" 2>&1 \
    || { cat "$work/install.log" >&2; exit 1; }
sed -n '/NEW packages/,/upgraded,/p' "$work/install.log"
grep -i 'zentiro' "$work/install.log" || true
rm "$root/tmp/$(basename "$deb")"
in_root dpkg -L zentiro >"$work/files"

capability=$(in_root getcap /usr/bin/zentiro)
echo "capability: $capability"
echo "$capability" | grep -q 'cap_net_raw[=+]ep' \
    || { echo "check-deb-install: the post-install step granted no cap_net_raw" >&2; exit 1; }
for file in /usr/bin/zentiro /usr/share/applications/org.example.zentiro.desktop \
            /usr/share/metainfo/org.example.zentiro.metainfo.xml /usr/share/man/man1/zentiro.1.gz; do
    grep -qx "$file" "$work/files" || { echo "check-deb-install: $file is not in the package" >&2; exit 1; }
done

# The namespace: loopback only, the kernel answers echo requests there, and
# unprivileged ICMP sockets are refused, so only the capability lets the
# ordinary user probe.
as_user_in_namespace() {
    unshare -n sh -c '
        netns_name=check-deb-install
        . "$1/tests/support/netns-common.sh"
        netns_add_test_address &&
        echo 0 > /proc/sys/net/ipv4/icmp_echo_ignore_all &&
        netns_admit_ping refused || exit 1
        root=$2
        user=$3
        shift 3
        exec chroot "$root" setpriv --reuid="$user" --regid="$user" --init-groups \
            --inh-caps=-all --reset-env "$@"
    ' sh "$repo" "$root" "$user" "$@"
}

echo "== start with the offscreen platform"
status=0
as_user_in_namespace env QT_QPA_PLATFORM=offscreen timeout 5 zentiro >"$work/offscreen.log" 2>&1 || status=$?
cat "$work/offscreen.log"
[ "$status" -eq 124 ] || { echo "check-deb-install: zentiro ended by itself ($status) instead of running" >&2; exit 1; }

# The buttons' centres, from the form (the empty menu bar takes no height).
centre() {
    awk -v name="$1" '
        index($0, "name=\"" name "\"") { found = 1 }
        found && /<x>/ { gsub(/[^0-9]/, ""); x = $0 }
        found && /<y>/ { gsub(/[^0-9]/, ""); y = $0 }
        found && /<width>/ { gsub(/[^0-9]/, ""); w = $0 }
        found && /<height>/ { gsub(/[^0-9]/, ""); print int(x + w / 2), int(y + $0 / 2); exit }
    ' "$repo/app/mainwindow.ui.in"
}
add=$(centre addTargetButton)
start=$(centre startPingButton)

cp tools/check-deb-install-driver.sh "$root/tmp/zentiro-drive.sh"

echo "== probe a loopback address as $user under Xvfb"
status=0
# shellcheck disable=SC2086
as_user_in_namespace timeout 120 sh /tmp/zentiro-drive.sh $add $start >"$work/drive.log" 2>&1 || status=$?
cat "$work/drive.log"
[ "$status" -eq 0 ] || { echo "check-deb-install: no probe result with a reply" >&2; exit 1; }
rm -rf "$root/tmp/zentiro-drive.sh" "$root/tmp/zentiro-drive" "$root/tmp/.X11-unix" "$root/tmp/.X77-lock"

echo "== apt purge zentiro"
in_root apt-get purge -y -q zentiro >"$work/purge.log" 2>&1 \
    || { cat "$work/purge.log" >&2; exit 1; }
snapshot >"$work/after"
left=0
while read -r file; do
    [ "$file" = /. ] && continue
    # Debian 12's /lib is a link to /usr/lib: the snapshot holds the real path.
    real=$(realpath -m "$root$file")
    real=${real#"$(realpath "$root")"}
    if [ -e "$root$file" ] && ! grep -q " $file\$" "$work/before" && ! grep -q " $real\$" "$work/before"; then
        echo "left behind: $file"
        left=1
    fi
done <"$work/files"
in_root find / -xdev -path /home -prune -o -path /var/cache/apt/archives -prune \
    -o -name '*zentiro*' -print >"$work/named"
if [ -s "$work/named" ]; then
    sed 's/^/left behind: /' "$work/named"
    left=1
fi
if ! diff -u "$work/before" "$work/after"; then
    echo "check-deb-install: the root differs after the purge" >&2
    left=1
fi
[ "$left" -eq 0 ] || exit 1

leave
echo "check-deb-install: installed, probed 127.0.0.0/8 as $user, purged without a trace"
