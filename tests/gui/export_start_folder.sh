#!/usr/bin/env bash
# The save dialog starts where the user can write. Run as an ordinary user (nobody) on a file in
# a folder that user cannot write to: accepting the proposed name saves into the Pictures folder,
# not beside the source; after an export typed into another folder, the next proposed save
# lands in that folder. Usage: export_start_folder.sh MORVALE. Exit 77 (skipped) when no X
# server can be started, or when the test cannot become another user (not root, no setpriv, or
# the program out of that user's reach).
set -uo pipefail
morvale=$(realpath "$1")
# shellcheck source=window_test.sh
source "$(dirname "$0")/window_test.sh"
fail() {
  echo "FAIL: $*"
  [ -f "$work/user/morvale.log" ] && sed 's/^/  morvale: /' "$work/user/morvale.log"
  exit 1
}
require_window_tools
[ "$(id -u)" = 0 ] || { echo "SKIP: not root, cannot run as another user"; exit 77; }
command -v setpriv >/dev/null || { echo "SKIP: no setpriv"; exit 77; }
id nobody >/dev/null 2>&1 || { echo "SKIP: no user nobody"; exit 77; }
as_user() { setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups -- "$@"; }
as_user test -x "$morvale" || { echo "SKIP: $morvale cannot be run by nobody"; exit 77; }

start_xvfb 211 239
chmod 711 "$work"
# The source: root's folder, readable by everyone, writable by root alone.
mkdir -m 755 "$work/source"
cp /bin/ls "$work/source/sample-tool" && chmod 644 "$work/source/sample-tool" || fail "no /bin/ls"
user=$work/user
mkdir -p "$user/home/Pictures" "$user/elsewhere" "$user/runtime"
chmod 700 "$user/runtime"
chown -R nobody "$user"
probe=$user/probe.tsv
as_user env -i PATH="$PATH" DISPLAY="$DISPLAY" HOME="$user/home" XDG_RUNTIME_DIR="$user/runtime" \
  LANG=C.UTF-8 LIBGL_ALWAYS_SOFTWARE=1 MORVALE_PROBE_FILE="$probe" \
  "$morvale" "$work/source/sample-tool" >"$user/morvale.log" 2>&1 &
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
  for _ in $(seq 40); do
    awk -v y="$(field "$key" 5)" 'BEGIN { exit !(y < 856) }' && break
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
# export [TYPED PATH]: one export through the save dialog, waiting for its toast.
exports=0
export_through_dialog() {
  local before
  for _ in $(seq 300); do [ "$(field 'Export PNG…' 6)" = 1 ] && break; sleep 0.1; done
  before=$(field toast 7)
  click 'Export PNG…'
  find_window 'Export artwork' >/dev/null || fail "no save dialog"
  sleep 0.8
  if [ $# -gt 0 ]; then
    xdotool key ctrl+a
    xdotool type --delay 15 "$1"
  fi
  xdotool key Return
  exports=$((exports + 1))
  for _ in $(seq 1200); do
    [ "$(field toast 7)" != "$before" ] && [ -n "$(field toast 7)" ] && break
    sleep 0.1
  done
  toast=$(field toast 7)
}

wait_entry preview 180 >/dev/null || fail "no preview within 180 s"
click export_size
click "2048 px"

export_through_dialog
shopt -s nullglob
saved=("$user/home/Pictures/"*.png)
[[ "$toast" == "Saved "* ]] || fail "the proposed save failed: \"$toast\""
[ ${#saved[@]} = 1 ] || fail "nothing saved into Pictures: $(ls -R "$user/home")"
[ -z "$(ls -A "$work/source" | grep -v '^sample-tool$')" ] || fail "something landed beside the source"
echo "ok: with the source's folder read-only the proposed save went to ${saved[0]#"$user/"}"

export_through_dialog "$user/elsewhere/poster"
[ "$toast" = "Saved poster.png" ] || fail "the typed save reads \"$toast\""
rm -f "$user/home/Pictures/"*.png 2>/dev/null || true
export_through_dialog
saved=("$user/elsewhere/"*.png)
[[ "$toast" == "Saved "* ]] || fail "the third save failed: \"$toast\""
[ ${#saved[@]} = 2 ] || fail "the next proposed save did not go to the last export's folder: $(ls "$user/elsewhere")"
[ -z "$(ls -A "$user/home/Pictures")" ] || fail "the third save went to Pictures"
echo "ok: after an export into elsewhere/ the proposed save went there: $(ls "$user/elsewhere" | tr '\n' ' ')"
echo "PASS"
