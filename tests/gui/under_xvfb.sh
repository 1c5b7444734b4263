#!/usr/bin/env bash
# Runs a GL test program under a private Xvfb with Mesa's software GL, so that tests that need a
# display run in CI too; a test that still skips (no GL context on that display) fails here.
# Usage: under_xvfb.sh SOURCE_ROOT PROGRAM [ARGS...]. Exit 77 (skipped) only when no X server
# can be started.
set -uo pipefail
root=$1
shift
# shellcheck source=window_test.sh
. "$root/tests/gui/window_test.sh"
start_xvfb 151 180
"$@" >"$work/out.log" 2>&1
status=$?
cat "$work/out.log"
[ "$status" = 0 ] || exit "$status"
if grep -q '^\[  SKIPPED \]' "$work/out.log"; then
  echo "FAIL: a test skipped although a display was started"
  exit 1
fi
