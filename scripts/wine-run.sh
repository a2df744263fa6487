#!/usr/bin/env bash
# Runs a Windows program under Wine: CTest's emulator for the Windows build, and what
# gtest_discover_tests lists the tests with.
#
# Now and then (about one start in several thousand, here) Wine ends a program it was
# asked to start with a failure status before the program has run at all: nothing is
# written and it takes a hundredth of a second. Such a start is tried again, at most
# twice, and said on standard error. A test program that ran has always written
# something (GoogleTest's first lines come before any test), so a test that fails is
# never run twice: its output and status are passed on as they are.
set -u
# shellcheck source=scripts/utf8-locale.sh
source "$(dirname "${BASH_SOURCE[0]}")/utf8-locale.sh"
use_utf8_locale
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

for attempt in 1 2 3; do
    wine "$@" >"$out" 2>"$err"
    status=$?
    if [ "$status" = 0 ] || [ -s "$out" ] || [ -s "$err" ] || [ "$attempt" = 3 ]; then
        break
    fi
    echo "wine-run.sh: Wine ended $1 with status $status before it wrote anything; starting it again" >&2
done
cat "$out"
cat "$err" >&2
exit "$status"
