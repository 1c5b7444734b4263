#!/usr/bin/env bash
# Closing the window while a long reading runs ends the program promptly: a 4 GiB sparse file
# is opened, read for two seconds, and the window closed; the process must end with status 0
# within 0.5 s of the close request. Usage: close_while_reading.sh MORVALE GUI_HELPER
# Exit 77 (skipped) only when no X server can be started.
set -uo pipefail
morvale=$1 helper=$2
# shellcheck source=window_test.sh
source "$(dirname "$0")/window_test.sh"
require_window_tools

start_xvfb 181 210

big=$work/big.bin
truncate -s 4G "$big" || fail "cannot make a 4 GiB sparse file"
"$morvale" "$big" >"$work/morvale.log" 2>&1 &
morvale_pid=$!
pids+=("$morvale_pid")
window=$(xdotool search --sync --name 'morvale — binary to art' | head -1)
[ -n "$window" ] || fail "no window titled 'morvale — binary to art'"
sleep 2
kill -0 "$morvale_pid" 2>/dev/null || fail "morvale ended before its window was closed"
"$helper" close "$window" || fail "could not ask the window to close"
asked=$(date +%s%N)
status=""
while :; do
  if ! kill -0 "$morvale_pid" 2>/dev/null; then
    ended=$(date +%s%N)
    wait "$morvale_pid"
    status=$?
    break
  fi
  [ $(( $(date +%s%N) - asked )) -gt 10000000000 ] && break
  sleep 0.01
done
[ -n "$status" ] || fail "the program did not end within 10 s of closing its window"
ms=$(( (ended - asked) / 1000000 ))
echo "the program ended ${ms} ms after the close request, with status $status"
[ "$status" = 0 ] || fail "the program ended with status $status after its window closed"
[ "$ms" -le 500 ] || fail "the program took ${ms} ms to end (at most 500 ms)"
echo "PASS"
