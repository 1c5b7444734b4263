#!/usr/bin/env bash
# The window stays true without input: a toast leaves the screen by itself, a resized window
# settles its layout by itself, and the idle program then uses no CPU. Every screen is compared
# with one drawn after input, so a frame left undrawn shows as a difference.
# Usage: stays_true.sh MORVALE GUI_HELPER. Exit 77 (skipped) only when no X server can start.
set -uo pipefail
morvale=$1 helper=$2
# shellcheck source=window_test.sh
source "$(dirname "$0")/window_test.sh"
fail() {
  echo "FAIL: $*"
  [ -f "$work/morvale.log" ] && sed 's/^/  morvale: /' "$work/morvale.log"
  exit 1
}

require_window_tools

# Room for a window larger than the side panel's contents.
start_xvfb 126 129 2000x1300x24

sample=$work/sample-tool
cp /bin/ls "$sample" || fail "no /bin/ls to read"
probe=$work/probe.tsv
MORVALE_PROBE_FILE=$probe "$morvale" "$sample" >"$work/morvale.log" 2>&1 &
morvale_pid=$!
pids+=("$morvale_pid")
field() { awk -F'\t' -v k="$1" -v f="$2" '$1 == k { print $f }' "$probe" 2>/dev/null; }

window=$(find_window 'morvale — binary to art')
[ -n "$window" ] || fail "no window titled 'morvale — binary to art'"
wait_entry preview 180 >/dev/null || fail "no preview within 180 s"
# The pointer rests outside the window (the screen is 2000 × 1300, the window at the origin),
# the keyboard goes to the window.
xdotool mousemove 1990 1290
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"

# shot NAME W H: the hash of the window's W × H pixels (and the screen as NAME.png).
shot() {
  "$helper" region 0 0 "$2" "$3" | awk '{ print $1 }' >"$work/$1.hash"
  "$helper" shot "$work/$1.png"
}
same() { [ "$(cat "$work/$1.hash")" = "$(cat "$work/$2.hash")" ]; }
# cpu_ticks: user + system ticks of the program so far.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$morvale_pid/stat"; }
sleep 2

# A toast, then no input at all: ten seconds later the screen is what it was before.
shot before 1360 880
xdotool key ctrl+c
for _ in $(seq 50); do [ "$(field toast 7)" = "Preview copied to clipboard" ] && break; sleep 0.1; done
[ "$(field toast 7)" = "Preview copied to clipboard" ] || fail "Ctrl+C showed no toast"
sleep 1
shot toast 1360 880
same before toast && fail "the toast is not on the screen"
sleep 10
shot after 1360 880
same before after || fail "10 s after the toast the screen differs from before it (see $work)"
echo "the toast left the screen by itself"

# A resize from a window whose side panel scrolls to one where it does not, then no input: the
# layout settles by itself (no scroll bar, the style chips on one row), as it is once the
# pointer has moved.
xdotool windowsize "$window" 800 500
sleep 2
xdotool windowsize "$window" 1900 1180
sleep 3
shot resized 1900 1180
xdotool mousemove 1200 500
sleep 0.5
xdotool mousemove 1990 1290
sleep 2
shot moved 1900 1180
same resized moved || fail "after a resize the screen changed only once the pointer moved (see $work)"
echo "the resized window settled by itself"

# Idle: no ticks at all over five seconds. On a loaded machine the last frames can end late,
# so one of three windows in a row must be quiet; a program that keeps drawing fails them all.
sleep 1
quiet=""
for window in 1 2 3; do
  t0=$(cpu_ticks)
  sleep 5
  t1=$(cpu_ticks)
  [ "$t0" = "$t1" ] && { quiet=yes; break; }
  echo "idle window $window: $((t1 - t0)) CPU ticks"
done
[ -n "$quiet" ] || fail "the idle program used CPU in each of three 5 s windows"
echo "idle: 0 CPU ticks over 5 s"
[ -n "${MORVALE_SHOTS_DIR:-}" ] && cp "$work"/*.png "$MORVALE_SHOTS_DIR"
echo "PASS"
