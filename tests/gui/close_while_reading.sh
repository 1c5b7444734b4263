#!/usr/bin/env bash
# Closing the window while a long reading runs ends the program promptly: the process must end
# with status 0 within 0.5 s of the close request, wherever the reading is. Three readings: a
# 4 GiB sparse file read for two seconds; a folder of 300,000 empty folders, closed during the
# walk; and an ELF file whose 100,000 needed-library entries all name one 4 KiB string, closed
# while its structure is read. Usage: close_while_reading.sh MORVALE GUI_HELPER
# Exit 77 (skipped) only when no X server can be started.
set -uo pipefail
morvale=$1 helper=$2
# shellcheck source=window_test.sh
source "$(dirname "$0")/window_test.sh"
require_window_tools

start_xvfb 181 210

# close_during WHAT PATH SECONDS: opens PATH, closes the window SECONDS after it shows, and
# checks how soon and how the program ends.
close_during() {
  local what=$1 path=$2 seconds=$3 window asked ended status="" ms
  "$morvale" "$path" >"$work/morvale.log" 2>&1 &
  morvale_pid=$!
  pids+=("$morvale_pid")
  window=$(find_window 'morvale — binary to art')
  [ -n "$window" ] || fail "$what: no window titled 'morvale — binary to art'"
  sleep "$seconds"
  kill -0 "$morvale_pid" 2>/dev/null || fail "$what: morvale ended before its window was closed"
  "$helper" close "$window" || fail "$what: could not ask the window to close"
  asked=$(date +%s%N)
  while :; do
    if ! kill -0 "$morvale_pid" 2>/dev/null; then
      ended=$(date +%s%N)
      wait "$morvale_pid"
      status=$?
      break
    fi
    [ $(( $(date +%s%N) - asked )) -gt 60000000000 ] && break
    sleep 0.01
  done
  [ -n "$status" ] || fail "$what: the program did not end within 60 s of closing its window"
  ms=$(( (ended - asked) / 1000000 ))
  echo "$what: the program ended ${ms} ms after the close request, with status $status"
  [ "$status" = 0 ] || fail "$what: the program ended with status $status after its window closed"
  [ "$ms" -le 500 ] || fail "$what: the program took ${ms} ms to end (at most 500 ms)"
}

big=$work/big.bin
truncate -s 4G "$big" || fail "cannot make a 4 GiB sparse file"
close_during "long read" "$big" 2

tree=$work/tree
for i in $(seq 300); do mkdir -p "$tree/d$i/"{1..1000} || fail "cannot make the folders"; done
close_during "folder walk" "$tree" 1

bomb=$work/needed.so
python3 - "$bomb" <<'PY' || fail "cannot write the ELF file"
import struct, sys
entries, name = 100_000, b"n" * 4095
strtab = 64 + 2 * 56
body = b"\0" + name + b"\0"
body += b"\0" * (-(strtab + len(body)) % 8)
dynamic = strtab + len(body)
table = b"".join(struct.pack("<QQ", 1, 1) for _ in range(entries))
table += struct.pack("<QQQQQQ", 5, strtab, 10, len(name) + 2, 0, 0)
end = dynamic + len(table)
def phdr(kind, offset, size):
    return struct.pack("<IIQQQQQQ", kind, 4, offset, offset, offset, size, size, 8)
header = b"\x7fELF\x02\x01\x01" + b"\0" * 9
header += struct.pack("<HHIQQQIHHHHHH", 3, 62, 1, 0, 64, 0, 0, 64, 56, 2, 64, 0, 0)
data = header + phdr(1, 0, end) + phdr(2, dynamic, end - dynamic) + body + table
open(sys.argv[1], "wb").write(data)
PY
close_during "ELF needed-library bomb" "$bomb" 0.3
echo "PASS"
