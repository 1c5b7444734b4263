#!/usr/bin/env bash
# The window opens at 1360 × 880 points, at most the screen's available size, with its minimum of
# 1000 × 660 where that fits: checked in physical pixels on screens and scale factors that leave
# room and that do not. Usage: fits_screen.sh MORVALE. Exit 77 (skipped) only when no X server
# can be started.
set -uo pipefail
morvale=$1
# shellcheck source=window_test.sh
source "$(dirname "$0")/window_test.sh"
require_window_tools
command -v xprop >/dev/null || fail "xprop is not installed (scripts/setup installs it)"
failures=0
check() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect SCREEN SCALE "W H" "MIN_W MIN_H": window size and minimum in physical pixels.
expect() {
  local screen=$1 scale=$2 size=$3 minimum=$4 window geometry hints pid
  start_xvfb 211 239 "${screen}x24"
  QT_SCALE_FACTOR=$scale "$morvale" >"$work/morvale.log" 2>&1 &
  pid=$!
  pids+=("$pid")
  # Polled: "--sync" can trip over Qt's short-lived helper windows (BadWindow).
  window=""
  for _ in $(seq 600); do
    window=$(xdotool search --name 'morvale — binary to art' 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  if [ -z "$window" ]; then
    check "$screen at $scale: no window"
  else
    sleep 1
    geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
    hints=$(xprop -id "$window" WM_NORMAL_HINTS |
      sed -n 's/.*program specified minimum size: \([0-9]*\) by \([0-9]*\).*/\1 \2/p')
    if [ "$geometry" != "$size" ] || [ "$hints" != "$minimum" ]; then
      check "$screen at scale $scale: opened at $geometry, minimum $hints; expected $size, minimum $minimum"
    else
      echo "ok: $screen at scale $scale opens at $geometry, minimum $hints"
    fi
  fi
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  # The server goes with the case (it is the last one started).
  kill "${pids[-2]}" 2>/dev/null
}

expect 1600x1000 1 "1360 880" "1000 660"
expect 2560x1600 2 "2560 1600" "2000 1320"
expect 1024x600 1 "1024 600" "1000 600"
expect 3840x2160 2 "2720 1760" "2000 1320"
[ "$failures" = 0 ] || exit 1
echo "PASS"
