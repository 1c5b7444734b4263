#!/usr/bin/env bash
# The real window under Xvfb with Mesa: open a sample file, wait for its preview, check on a
# screenshot that the preview shows (not the welcome view), then drag a second file onto the
# window and see it read. Usage: end_to_end.sh MORVALE GUI_HELPER SOURCE_ROOT
# Exit 77 (skipped) only when no X server can be started.
set -uo pipefail
morvale=$1 helper=$2
# shellcheck source=window_test.sh
source "$(dirname "$0")/window_test.sh"
require_window_tools

start_xvfb 90 120

# Two different inputs of this machine's own programs.
first=$work/first-tool
second=$work/second-tool
cp /bin/ls "$first" || fail "no /bin/ls to read"
cp /bin/cp "$second" || fail "no /bin/cp to read"

probe=$work/probe.tsv
MORVALE_PROBE_FILE=$probe "$morvale" "$first" >"$work/morvale.log" 2>&1 &
pids+=("$!")
morvale_pid=$!


window=$(find_window 'morvale — binary to art')
[ -n "$window" ] || fail "no window titled 'morvale — binary to art'"
geometry=$(xdotool getwindowgeometry "$window")
read -r wx wy < <(echo "$geometry" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
read -r ww wh < <(echo "$geometry" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
[ "$ww" = 1360 ] && [ "$wh" = 880 ] || fail "window is ${ww}x${wh}, expected 1360x880"

preview=$(wait_entry preview 180) || fail "no preview within 180 s"
awk -F'\t' '$1 == "analysis" && $7 == "first-tool" { found = 1 } END { exit !found }' "$probe" ||
  fail "the preview is not the first file's"
# The middle half of the preview's rectangle, in screen pixels.
read -r x0 y0 x1 y1 < <(echo "$preview" | awk -F'\t' -v ox="$wx" -v oy="$wy" '{
  w = $4 - $2; h = $5 - $3;
  printf "%d %d %d %d\n", ox + $2 + w / 4, oy + $3 + h / 4, ox + $4 - w / 4, oy + $5 - h / 4 }')
[ $((x1 - x0)) -gt 50 ] && [ $((y1 - y0)) -gt 50 ] || fail "preview rectangle too small: $preview"
sleep 0.5
read -r hash1 share1 < <("$helper" region "$x0" "$y0" "$x1" "$y1" 2>/dev/null)
awk -v s="$share1" 'BEGIN { exit !(s < 0.2) }' ||
  fail "the preview area is mostly the empty central fill ($share1): still the welcome view?"
echo "preview of the first file shown (hash $hash1, central fill share $share1)"

# Drag the second file from a helper window beside the main one onto the central panel.
"$helper" drag "$second" 1450 60 >"$work/drag.log" 2>&1 &
pids+=("$!")
drag_pid=$!
source_window=$(find_window morvale-drag-source)
[ -n "$source_window" ] || fail "the drag helper's window did not appear"
sleep 0.5
xdotool mousemove 1490 100 mousedown 1
sleep 0.3
for step in 1 2 3 4 5 6 7 8; do
  xdotool mousemove $((1490 - step * 110)) $((100 + step * 40))
  sleep 0.15
done
sleep 0.5
xdotool mouseup 1
for _ in $(seq 100); do kill -0 "$drag_pid" 2>/dev/null || break; sleep 0.1; done
grep -q "drag ended: copied" "$work/drag.log" || fail "the window did not accept the drop: $(cat "$work/drag.log")"

# The second file is read: its analysis replaces the first and a new, different preview shows.
read_second=""
for _ in $(seq 1800); do
  if awk -F'\t' '$1 == "analysis" && $7 == "second-tool" { found = 1 } END { exit !found }' "$probe" 2>/dev/null &&
     [ -n "$(wait_entry preview 1)" ]; then
    sleep 1
    read -r hash2 share2 < <("$helper" region "$x0" "$y0" "$x1" "$y1" 2>/dev/null)
    if [ "$hash2" != "$hash1" ] && awk -v s="$share2" 'BEGIN { exit !(s < 0.2) }'; then
      read_second=yes
      break
    fi
  fi
  awk -F'\t' '$1 == "error" { found = 1 } END { exit !found }' "$probe" 2>/dev/null &&
    fail "the dropped file failed to read"
  sleep 0.1
done
[ -n "$read_second" ] || fail "the dropped file was not read (or its preview never showed)"
echo "the dropped file was read and its preview shown (hash $hash2)"

# Closing the window while a worker paints: a new aspect starts a painting, and the window is
# closed while it runs; the process ends at once with status 0.
chip=$(wait_entry "Landscape 16:9" 5) || fail "no 'Landscape 16:9' chip in the probe"
read -r cx cy < <(echo "$chip" | awk -F'\t' -v ox="$wx" -v oy="$wy" '{
  printf "%d %d\n", ox + ($2 + $4) / 2, oy + ($3 + $5) / 2 }')
xdotool mousemove "$cx" "$cy"
sleep 0.3
xdotool click 1
sleep 0.3
"$helper" close "$window" || fail "could not ask the window to close"
status=""
for _ in $(seq 100); do
  if ! kill -0 "$morvale_pid" 2>/dev/null; then
    wait "$morvale_pid"
    status=$?
    break
  fi
  sleep 0.1
done
[ -n "$status" ] || fail "the program did not end within 10 s of closing its window"
[ "$status" = 0 ] || fail "the program ended with status $status after its window closed"
echo "the window closed and the program ended with status 0"
echo "PASS"
