#!/usr/bin/env bash
# The keyboard in the real window under Xvfb, typed as people type: a shortcut whose modifier
# is let go a few milliseconds before its letter (raw XTEST chords with gaps of 0 to 10 ms, and
# `xdotool key`, which releases Ctrl first), Shift+Tab moving back, and a shortcut that opened
# a modal dialog working again right after the dialog closed.
# Usage: keyboard.sh MORVALE. Exit 77 (skipped) only when no X server can be started.
set -uo pipefail
morvale=$1
# shellcheck source=window_test.sh
source "$(dirname "$0")/window_test.sh"
fail() {
  echo "FAIL: $*"
  [ -f "$work/morvale.log" ] && sed 's/^/  morvale: /' "$work/morvale.log"
  exit 1
}
require_window_tools
command -v xclip >/dev/null || fail "xclip is not installed (scripts/setup installs it)"

start_xvfb 211 240

sample=$work/sample-tool
cp /bin/ls "$sample" || fail "no /bin/ls to read"
probe=$work/probe.tsv
MORVALE_PROBE_FILE=$probe "$morvale" "$sample" >"$work/morvale.log" 2>&1 &
morvale_pid=$!
pids+=("$morvale_pid")
field() { awk -F'\t' -v k="$1" -v f="$2" '$1 == k { print $f }' "$probe" 2>/dev/null; }

window=$(find_window 'morvale — binary to art')
[ -n "$window" ] || fail "no window titled 'morvale — binary to art'"
read -r wx wy < <(xdotool getwindowgeometry "$window" |
  sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
wait_entry preview 180 >/dev/null || fail "no preview within 180 s"
# The pointer rests over the central panel's margin: on a bare X server the keys go to the
# window under it.
xdotool mousemove $((wx + 1300)) $((wy + 60))
sleep 1

failures=0
# copied CHORD...: puts text on the clipboard, types the xdotool chord and waits up to 3 s
# for the preview's image/png there.
copied() {
  printf 'not the preview' | xclip -selection clipboard
  sleep 0.3
  xdotool "$@"
  for _ in $(seq 30); do
    timeout 5 xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -qx 'image/png' && return 0
    sleep 0.1
  done
  return 1
}
try_chord() {
  local name=$1
  shift
  if copied "$@"; then
    echo "copied: $name"
  else
    echo "LOST: $name"
    failures=$((failures + 1))
  fi
}
# Every step of the chord GAP seconds after the one before.
for gap in 0 0.002 0.004 0.006 0.008 0.010 0 0.002 0.004 0.006 0.008 0.010; do
  try_chord "Ctrl down, C down, Ctrl up, C up, ${gap} s apart" \
    keydown ctrl sleep "$gap" keydown c sleep "$gap" keyup ctrl sleep "$gap" keyup c
  try_chord "Ctrl down, C down, C up, Ctrl up, ${gap} s apart" \
    keydown ctrl sleep "$gap" keydown c sleep "$gap" keyup c sleep "$gap" keyup ctrl
done
for i in 1 2 3 4 5 6; do try_chord "xdotool key ctrl+c ($i)" key ctrl+c; done
[ "$failures" = 0 ] || fail "$failures of 30 Ctrl+C chords were lost"

# Shift+Tab goes back to the widget before.
for _ in 1 2 3; do xdotool key Tab; sleep 0.3; done
third=$(field focused 7)
xdotool key Tab
sleep 0.3
fourth=$(field focused 7)
[ -n "$third" ] && [ "$third" != "$fourth" ] || fail "Tab did not move the focus ($third, $fourth)"
xdotool key shift+Tab
sleep 0.5
back=$(field focused 7)
[ "$back" = "$third" ] || fail "Shift+Tab from \"$fourth\" went to \"$back\", not back to \"$third\""
echo "Shift+Tab went back from \"$fourth\" to \"$third\""

# A shortcut that opened a modal dialog opens it again right after Escape closed it.
dialog_opens() {
  local title=$1 chord=$2
  xdotool key "$chord"
  for _ in $(seq 50); do
    xdotool search --name "^$title\$" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
close_dialog() {
  local title=$1
  sleep 0.5
  xdotool key Escape
  for _ in $(seq 50); do xdotool search --name "^$title\$" >/dev/null 2>&1 || break; sleep 0.1; done
  xdotool search --name "^$title\$" >/dev/null 2>&1 && fail "Escape did not close \"$title\""
  xdotool mousemove $((wx + 1300)) $((wy + 60))
  sleep 0.5
}
for pair in "ctrl+o:Choose an application" "ctrl+shift+o:Choose an application folder" \
  "ctrl+e:Export artwork"; do
  chord=${pair%%:*} title=${pair#*:}
  for round in 1 2; do
    dialog_opens "$title" "$chord" || fail "$chord did not open \"$title\" (round $round)"
    close_dialog "$title"
  done
  echo "$chord opened \"$title\" twice in a row"
done
# "Copy preview" right after a settings click copies the new picture, not the last one: the
# variation's "+" changes every picture.
clipboard_png() { timeout 5 xclip -selection clipboard -t image/png -o >"$1" 2>/dev/null; }
settled() {
  for _ in $(seq 1800); do
    [ -z "$(field repainting 1)" ] && return 0
    sleep 0.1
  done
  return 1
}
xdotool key ctrl+c
sleep 1
clipboard_png "$work/before.png" || fail "no image on the clipboard before the change"
chip=$(wait_entry "  +  " 10) || fail "no \"+\" chip"
read -r cx cy < <(echo "$chip" | awk -F'\t' -v ox="$wx" -v oy="$wy" '{
  printf "%d %d\n", ox + ($2 + $4) / 2, oy + ($3 + $5) / 2 }')
xdotool mousemove "$cx" "$cy" sleep 0.3 click 1 key ctrl+c
sleep 0.5
settled || fail "the new variation's preview never landed"
sleep 1
clipboard_png "$work/right-after.png" || fail "no image on the clipboard after the change"
xdotool key ctrl+c
sleep 1
clipboard_png "$work/settled.png" || fail "no image on the clipboard once settled"
cmp -s "$work/before.png" "$work/settled.png" && fail "the new variation painted the same picture"
cmp -s "$work/right-after.png" "$work/settled.png" ||
  fail "the copy made right after the click is not the new variation's picture"
echo "a copy right after a settings click holds the new picture"
echo "PASS"
