#!/bin/sh
# SPDX-License-Identifier: MIT
# Takes the README's picture of a desktop notification: Zentiro's own, drawn
# by the notification daemon dunst, beside its icon in trayer's tray, on an
# Xvfb display with a private session bus, inside a private network namespace.
# The results are injected (nothing is probed). Writes docs/notification.png.
#
#   sh tools/notification-screenshot.sh
set -eu
cd "$(dirname "$0")/.."

# The desktop: a bar along the top with the tray at its right end, the
# notifications below it on the right. The picture is the screen's top right.
SCREEN=1280x720
BAR_HEIGHT=34
NOTIFICATION_WIDTH=560
NOTIFICATION_OFFSET=16x50
PICTURE=640x152+640+0
ROOT_COLOUR="#4c566a"
BAR_COLOUR="#2e3440"
# The whole session, desktop and all, is stopped after this many seconds.
TIME_LIMIT=120

# The session's desktop, started on the display and bus made for it: the
# tray, the notification daemon, then the program that notifies and takes
# the picture. The daemons end with it.
desktop() {
    program=$1
    output=$2
    work=$(mktemp -d)
    pids=""
    trap 'stop_desktop' EXIT
    trap 'exit 1' HUP INT TERM
    # A home of its own: none of the user's preferences, dunst's or GTK's
    # settings count.
    mkdir -p "$work/home" "$work/config" "$work/data" "$work/cache"
    mkdir -m 700 "$work/runtime"
    export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
        XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime"
    xsetroot -solid "$ROOT_COLOUR"
    gtk_style > "$work/gtkrc"
    GTK2_RC_FILES="$work/gtkrc" trayer --edge top --align right --widthtype percent --width 100 \
        --heighttype pixel --height "$BAR_HEIGHT" --padding 6 --SetDockType true --transparent false \
        > "$work/trayer.log" 2>&1 &
    pids="$pids $!"
    dunst_config > "$work/dunstrc"
    dunst -config "$work/dunstrc" > "$work/dunst.log" 2>&1 &
    pids="$pids $!"
    env QT_QPA_PLATFORM=xcb "$program" "$output" "$PICTURE" || {
        status=$?
        cat "$work/trayer.log" "$work/dunst.log" >&2
        exit "$status"
    }
}

stop_desktop() {
    for pid in $pids; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in $pids; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}

# trayer draws with GTK 2; its bar takes the colour from this.
gtk_style() {
    cat <<EOF
style "bar" { bg[NORMAL] = "$BAR_COLOUR" }
widget "*" style "bar"
EOF
}

# dunst's settings for the picture: a font with Chinese, quiet colours, and
# the icon the package installs, found in resources/ by the name Zentiro sends.
dunst_config() {
    cat <<EOF
[global]
    monitor = 0
    follow = none
    origin = top-right
    width = $NOTIFICATION_WIDTH
    height = 300
    offset = $NOTIFICATION_OFFSET
    padding = 12
    horizontal_padding = 12
    text_icon_padding = 14
    frame_width = 2
    corner_radius = 6
    font = WenQuanYi Micro Hei 11
    markup = full
    format = "<small>%a</small>\n<b>%s</b>\n%b"
    alignment = left
    vertical_alignment = center
    word_wrap = yes
    show_indicators = no
    enable_recursive_icon_lookup = false
    icon_path = $(pwd)/resources
    icon_position = left
    min_icon_size = 48
    max_icon_size = 48
[urgency_low]
    background = "#3b4252"
    foreground = "#d8dee9"
    frame_color = "#81a1c1"
    timeout = 10
[urgency_normal]
    background = "#3b4252"
    foreground = "#eceff4"
    frame_color = "#81a1c1"
    timeout = 10
[urgency_critical]
    background = "#3b4252"
    foreground = "#eceff4"
    frame_color = "#c62828"
    timeout = 0
EOF
}

if [ "${1:-}" = desktop ]; then
    shift
    desktop "$@"
    exit 0
fi

# shellcheck source=tools/common.sh
. tools/common.sh
sh tools/setup.sh packages xvfb xauth dbus-daemon dunst trayer x11-xserver-utils
build_bench_targets zentiro_notification_screenshot
mkdir -p docs
# -noreset: the root window keeps its colour after xsetroot, its only client
# then, has gone.
ZENTIRO_DBUS_RUN_LIMIT=$TIME_LIMIT sh tests/support/netns-run.sh \
    xvfb-run -a -s "-screen 0 ${SCREEN}x24 -noreset" \
    sh tests/support/dbus-session-run.sh \
    sh tools/notification-screenshot.sh desktop "$BENCH_BUILD/bench/zentiro_notification_screenshot" docs/notification.png
echo "wrote docs/notification.png"
