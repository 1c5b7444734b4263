#!/usr/bin/env bash
# Nothing is kept between runs: a run that opens a file through the open dialog and saves
# through the save dialog, then closes, leaves the home folder as it was (the GL driver's
# shader cache aside) and no folder of its own in the temporary folder.
# Usage: home_untouched.sh MORVALE GUI_HELPER. Exit 77 (skipped) only when no X server can be
# started.
set -uo pipefail
morvale=$1 helper=$2
# shellcheck source=window_test.sh
source "$(dirname "$0")/window_test.sh"
require_window_tools
start_xvfb 211 239

home=$work/home tmp=$work/tmp out=$work/out
mkdir -p "$home/.config" "$home/Documents" "$tmp" "$out" "$work/in"
echo kept >"$home/.config/existing.conf"
cp /bin/ls "$work/in/sample-tool" || fail "no /bin/ls to read"
# Every entry with its type, size and modification time, the shader cache left out.
snapshot() {
  (cd "$home" && find . -path ./.cache/mesa_shader_cache -prune -o -printf '%p %y %s %T@\n' |
    grep -v '^\./\.cache \|^\./\.cache/mesa_shader_cache ' | sort)
}
before=$(snapshot)

probe=$work/probe.tsv
# HOME is the only user folder given: Qt's settings would go to $HOME/.config.
env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME HOME="$home" TMPDIR="$tmp" \
  MORVALE_PROBE_FILE="$probe" "$morvale" >"$work/morvale.log" 2>&1 &
morvale_pid=$!
pids+=("$morvale_pid")
field() { awk -F'\t' -v k="$1" -v f="$2" '$1 == k { print $f }' "$probe" 2>/dev/null; }
window=""
for _ in $(seq 600); do
  window=$(xdotool search --name 'morvale — binary to art' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no window titled 'morvale — binary to art'"
read -r wx wy < <(xdotool getwindowgeometry "$window" |
  sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
click() {
  local key=$1 cx cy
  wait_entry "$key" 30 >/dev/null || fail "no widget \"$key\""
  # The side panel scrolls until the widget is in view (it ends 20 above the window's bottom).
  for _ in $(seq 40); do
    awk -v x="$(field "$key" 2)" -v y="$(field "$key" 5)" 'BEGIN { exit !(x >= 352 || y < 856) }' && break
    xdotool mousemove $((wx + 150)) $((wy + 500)) click 5
    sleep 0.2
  done
  read -r cx cy < <(awk -F'\t' -v k="$key" -v ox="$wx" -v oy="$wy" \
    '$1 == k { printf "%d %d\n", ox + ($2 + $4) / 2, oy + ($3 + $5) / 2 }' "$probe")
  xdotool mousemove "$cx" "$cy"
  sleep 0.2
  xdotool click 1
  sleep 0.3
}
# answer TITLE PATH: types PATH into the dialog titled TITLE and accepts it.
answer() {
  find_window "$1" >/dev/null || fail "no dialog titled '$1'"
  sleep 0.8
  xdotool key ctrl+a
  xdotool type --delay 15 "$2"
  xdotool key Return
}

click drop_zone
answer 'Choose an application' "$work/in/sample-tool"
wait_entry preview 180 >/dev/null || fail "no preview within 180 s"
for _ in $(seq 300); do [ "$(field 'Export PNG…' 6)" = 1 ] && break; sleep 0.1; done
click export_size
click "2048 px"
click 'Export PNG…'
answer 'Export artwork' "$out/poster"
for _ in $(seq 1200); do [ -n "$(field toast 7)" ] && break; sleep 0.1; done
[ "$(field toast 7)" = "Saved poster.png" ] || fail "the toast reads \"$(field toast 7)\""
echo "opened through the open dialog and saved through the save dialog"

"$helper" close "$window" || fail "could not ask the window to close"
for _ in $(seq 100); do kill -0 "$morvale_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$morvale_pid" 2>/dev/null && fail "the program did not end after its window closed"
after=$(snapshot)
if [ "$before" != "$after" ]; then
  diff <(echo "$before") <(echo "$after") | sed 's/^/  /'
  [ -f "$home/.config/QtProject.conf" ] && sed 's/^/  QtProject.conf: /' "$home/.config/QtProject.conf"
  fail "the run changed the home folder"
fi
[ -z "$(ls -A "$tmp")" ] || fail "the run left in the temporary folder: $(ls -A "$tmp")"
echo "ok: the home folder is as it was, and nothing is left in the temporary folder"
echo "PASS"
