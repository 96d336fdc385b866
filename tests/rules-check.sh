#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks the alerting rules with promtool: their syntax, then their unit tests.
# usage: rules-check.sh RULES TESTS
# Skips (exit 77) without promtool unless ZENTIRO_REQUIRE_TOOLS is set.
set -eu
rules=$1
tests=$2
if ! command -v promtool >/dev/null 2>&1; then
    if [ -n "${ZENTIRO_REQUIRE_TOOLS:-}" ]; then
        echo "promtool is missing (package prometheus)"; exit 1
    fi
    echo "promtool is missing: skipped"; exit 77
fi
promtool check rules "$rules"
promtool test rules "$tests"
