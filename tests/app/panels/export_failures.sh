#!/usr/bin/env bash
# Exports that fail in the real window under Xvfb, which goes on running after each: with too
# little address space left for a 6144 px painting (its limit lowered while the window runs), the
# toast reads "Export failed: not enough memory …"; past the file-size limit (ulimit -f), "Export
# failed: cannot write NAME: File too large …" instead of SIGXFSZ ending the window; with both
# limits lifted the same export is saved. The limits are set on the running window with prlimit, from what it holds
# then, so that they do not depend on how much the GUI stack maps on this machine.
# Usage: export_failures.sh MORVALE. Exit 77 (skipped) only when no X server can be started.
set -uo pipefail
morvale=$1
# shellcheck source=../../gui/window_test.sh
source "$(dirname "$0")/../../gui/window_test.sh"
fail() {
  echo "FAIL: $*"
  [ -f "$work/morvale.log" ] && sed 's/^/  morvale: /' "$work/morvale.log"
  [ -f "$work/probe.tsv" ] && sed 's/^/  probe: /' "$work/probe.tsv"
  exit 1
}

require_window_tools
command -v prlimit >/dev/null || fail "prlimit is not installed (util-linux)"

start_xvfb 241 270

sample=$work/in/sample-tool
out=$work/out
mkdir -p "$work/in" "$out"
cp /bin/ls "$sample" || fail "no /bin/ls to read"

probe=$work/probe.tsv
# One malloc arena: each thread would otherwise reserve an arena of 64 MiB of address space of
# its own, and the limit below would then depend on how many threads have run.
MALLOC_ARENA_MAX=1 MORVALE_PROBE_FILE=$probe "$morvale" "$sample" >"$work/morvale.log" 2>&1 &
morvale_pid=$!
pids+=("$morvale_pid")

field() { awk -F'\t' -v k="$1" -v f="$2" '$1 == k { print $f }' "$probe" 2>/dev/null; }

window=$(find_window 'morvale — binary to art')
[ -n "$window" ] || fail "no window titled 'morvale — binary to art'"
read -r wx wy < <(xdotool getwindowgeometry "$window" |
  sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')

# Clicks the middle of KEY, first scrolling the side panel until a widget of it is in view (as
# in export_flow.sh).
click() {
  local key=$1 x y
  wait_entry "$key" 30 >/dev/null || fail "no widget \"$key\""
  for _ in $(seq 40); do
    x=$(field "$key" 2)
    y=$(field "$key" 5)
    awk -v x="$x" -v y="$y" 'BEGIN { exit !(x >= 352 || y < 856) }' && break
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

export_enabled() {
  for _ in $(seq 600); do [ "$(field 'Export PNG…' 6)" = 1 ] && return 0; sleep 0.1; done
  return 1
}

# Saves through the dialog to $out/NAME and waits for a new toast; prints its text.
export_to() {
  local name=$1 before
  before=$(field toast 7)
  click 'Export PNG…'
  dialog=$(find_window 'Export artwork')
  [ -n "$dialog" ] || fail "no dialog titled 'Export artwork'"
  sleep 0.5
  xdotool key ctrl+a
  xdotool type --delay 15 "$out/$name"
  xdotool key Return
  for _ in $(seq 1200); do
    kill -0 "$morvale_pid" 2>/dev/null || fail "the window ended while exporting $name"
    local toast
    toast=$(field toast 7)
    [ -n "$toast" ] && [ "$toast" != "$before" ] && { echo "$toast"; return 0; }
    sleep 0.1
  done
  fail "no toast after exporting $name"
}

wait_entry preview 180 >/dev/null || fail "no preview within 180 s"
export_enabled || fail "the Export button never became enabled"

click export_size
click "6144 px (print)"

# Room for 384 MiB more than the window holds now (its dialog starts threads): a 4915 x 6144 painting needs 432 MB.
held_kib=$(awk '/^VmSize:/ { print $2 }' "/proc/$morvale_pid/status")
[ -n "$held_kib" ] || fail "cannot read the window's size"
prlimit --pid "$morvale_pid" --as=$(((held_kib + 393216) * 1024)): ||
  fail "prlimit cannot limit the window"
toast=$(export_to short.png)
[ "$toast" = "Export failed: not enough memory to paint 4915 x 6144 pixels (it needs 432 MB)" ] ||
  fail "with too little memory the toast reads \"$toast\""
[ -z "$(ls -A "$out")" ] || fail "a failed export left $(ls -A "$out")"
export_enabled || fail "the Export button stays disabled after running out of memory"
echo "too little memory: \"$toast\", the window goes on"
prlimit --pid "$morvale_pid" --as=unlimited: || fail "prlimit cannot lift the limit"

# Past the file-size limit the write fails; SIGXFSZ does not end the window.
prlimit --pid "$morvale_pid" --fsize=65536: || fail "prlimit cannot limit the file size"
toast=$(export_to large.png)
[ "$toast" = "Export failed: cannot write $out/large.png: File too large (os error 27)" ] ||
  fail "past the file-size limit the toast reads \"$toast\""
[ -z "$(ls -A "$out")" ] || fail "a failed export left $(ls -A "$out")"
export_enabled || fail "the Export button stays disabled after a failed write"
echo "past the file-size limit: \"$toast\", the window goes on"
prlimit --pid "$morvale_pid" --fsize=unlimited: || fail "prlimit cannot lift the limit"

toast=$(export_to saved.png)
[ "$toast" = "Saved saved.png" ] || fail "with the limits lifted the toast reads \"$toast\""
[ -s "$out/saved.png" ] || fail "no $out/saved.png"
echo "with the limits lifted: \"$toast\""
echo "PASS"
