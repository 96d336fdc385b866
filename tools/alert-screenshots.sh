#!/bin/sh
# SPDX-License-Identifier: MIT
# Takes the README's pictures of the event log, the preferences and the tray
# icons from injected results (nothing is probed or sent). Writes
# docs/event-log.png, docs/preferences.png, docs/preferences-channels.png,
# docs/channel-edit.png and docs/tray-icons.png, docs/robot-message.png, then
# docs/notification.png through tools/notification-screenshot.sh.
set -eu
cd "$(dirname "$0")/.."
# shellcheck source=tools/common.sh
. tools/common.sh

build_bench_targets zentiro_alert_screenshots zentiro_robot_message_screenshot
mkdir -p docs
# Preferences of its own: the user's would show in the pictures.
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$config" "$BENCH_BUILD/bench/zentiro_alert_screenshots" docs
env QT_QPA_PLATFORM=offscreen "$BENCH_BUILD/bench/zentiro_robot_message_screenshot" docs/robot-message.png
echo "wrote docs/event-log.png, docs/preferences.png, docs/preferences-channels.png, docs/channel-edit.png," \
    "docs/tray-icons.png and docs/robot-message.png"
sh tools/notification-screenshot.sh
