#!/usr/bin/env bash
# The export flow in the real window under Xvfb: open a sample file, cancel one save dialog (and
# see nothing change), export through a second one to a typed path without an extension, see
# "Saved poster.png" and a PNG with its five text chunks; "Show in folder" asks the file manager
# over D-Bus and falls back to xdg-open, and says so when neither can show the folder; "Copy
# preview" offers image/png on the clipboard.
# Usage: export_flow.sh MORVALE. Exit 77 (skipped) only when no X server can be started.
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

command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed (scripts/setup installs it)"; exit 77; }
for tool in xdotool xclip python3 dbus-daemon dbus-monitor; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup installs it)"
done

start_xvfb 121 150

# A private session bus with nobody owning org.freedesktop.FileManager1, watched, so the reveal
# request is seen and its fallback taken.
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus" 2>"$work/dbus.log" &
pids+=("$!")
for _ in $(seq 50); do [ -s "$work/bus" ] && break; sleep 0.1; done
[ -s "$work/bus" ] || fail "no session bus: $(cat "$work/dbus.log")"
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus")
dbus-monitor --session "interface='org.freedesktop.FileManager1'" >"$work/monitor.log" 2>&1 &
pids+=("$!")
# xdg-open only records what it was asked to open.
mkdir -p "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >> "%s/xdg-open.log"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"

sample=$work/in/sample-tool
out=$work/out
mkdir -p "$work/in" "$out"
cp /bin/ls "$sample" || fail "no /bin/ls to read"

probe=$work/probe.tsv
PATH=$work/bin:$PATH MORVALE_PROBE_FILE=$probe "$morvale" "$sample" >"$work/morvale.log" 2>&1 &
morvale_pid=$!
pids+=("$morvale_pid")

field() { awk -F'\t' -v k="$1" -v f="$2" '$1 == k { print $f }' "$probe" 2>/dev/null; }

window=$(find_window 'morvale — binary to art')
[ -n "$window" ] || fail "no window titled 'morvale — binary to art'"
read -r wx wy < <(xdotool getwindowgeometry "$window" |
  sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')

# Clicks the middle of KEY, first scrolling the side panel (352 wide, ending 20 above the
# window's bottom edge of 880) until a widget of it is in view.
click() {
  local key=$1 line x y
  line=$(wait_entry "$key" 30) || fail "no widget \"$key\""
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

wait_entry preview 180 >/dev/null || fail "no preview within 180 s"
for _ in $(seq 300); do [ "$(field 'Export PNG…' 6)" = 1 ] && break; sleep 0.1; done
[ "$(field 'Export PNG…' 6)" = 1 ] || fail "the Export button never became enabled"

# A smaller export keeps the test quick.
click export_size
click "2048 px"

# A cancelled save dialog changes nothing.
click 'Export PNG…'
dialog=$(find_window 'Export artwork')
[ -n "$dialog" ] || fail "no dialog titled 'Export artwork'"
sleep 0.5
xdotool key Escape
for _ in $(seq 50); do xdotool search --name 'Export artwork' >/dev/null || break; sleep 0.1; done
sleep 1
[ -z "$(ls -A "$out")" ] || fail "a cancelled dialog wrote $(ls "$out")"
[ -z "$(field toast 1)" ] || fail "a cancelled dialog showed a toast: $(field toast 7)"
[ -z "$(field cancel 1)" ] || fail "a cancelled dialog started an export"
[ "$(field 'Export PNG…' 6)" = 1 ] || fail "the Export button is disabled after a cancel"
echo "a cancelled save dialog changed nothing"

# Export to a typed path without an extension: ".png" is added.
click 'Export PNG…'
dialog=$(find_window 'Export artwork')
[ -n "$dialog" ] || fail "no second dialog"
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 15 "$out/poster"
xdotool key Return
for _ in $(seq 1200); do [ -n "$(field toast 7)" ] && break; sleep 0.1; done
toast=$(field toast 7)
[ "$toast" = "Saved poster.png" ] || fail "toast reads \"$toast\", expected \"Saved poster.png\""
[ -f "$out/poster.png" ] || fail "no $out/poster.png: $(ls "$out")"
python3 - "$out/poster.png" <<'PY' || fail "the exported PNG is not as expected"
import struct, sys
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
pos, keys, size = 8, [], None
while pos < len(data):
    n, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b'IHDR':
        size = struct.unpack('>II', body[:8])
    if kind in (b'tEXt', b'iTXt', b'zTXt'):
        keys.append(body.split(b'\0', 1)[0].decode('latin-1'))
    pos += 12 + n
assert len(keys) == 5, 'text chunks: %r' % keys
assert 'Title' in keys and 'Software' in keys, keys
assert max(size) == 2048, 'size %r' % (size,)
print('exported PNG %dx%d with text chunks %s' % (size + (', '.join(keys),)))
PY
echo "exported through the dialog: $toast"

# "Show in folder": the file manager is asked over D-Bus; nobody answers, so the folder opens.
click 'Show in folder'
# dbus-monitor writes its log on its own time: under load it can trail the xdg-open call.
for _ in $(seq 100); do
  [ -s "$work/xdg-open.log" ] && grep -q "member=ShowItems" "$work/monitor.log" && break
  sleep 0.1
done
grep -q "member=ShowItems" "$work/monitor.log" || fail "no ShowItems call: $(cat "$work/monitor.log")"
grep -q "string \"file://$out/poster.png\"" "$work/monitor.log" ||
  fail "ShowItems was not given the file's URI: $(cat "$work/monitor.log")"
[ "$(cat "$work/xdg-open.log" 2>/dev/null)" = "$out" ] ||
  fail "xdg-open was not asked for the folder: $(cat "$work/xdg-open.log" 2>/dev/null)"
echo "show in folder: ShowItems asked, then xdg-open $out"

# With no file manager on the bus and no xdg-open to start, the user is told so.
chmod -x "$work/bin/xdg-open"
click 'Show in folder'
for _ in $(seq 100); do [ "$(field toast 7)" = "No file manager could show the folder" ] && break; sleep 0.1; done
[ "$(field toast 7)" = "No file manager could show the folder" ] ||
  fail "without a file manager the toast reads \"$(field toast 7)\""
[ -z "$(field 'Show in folder' 1)" ] || fail "the failure's toast offers \"Show in folder\""
echo "show in folder without a file manager: the toast says so"

# "Copy preview" puts an image on the clipboard and says so.
click 'Copy preview'
for _ in $(seq 50); do [ "$(field toast 7)" = "Preview copied to clipboard" ] && break; sleep 0.1; done
[ "$(field toast 7)" = "Preview copied to clipboard" ] || fail "toast reads \"$(field toast 7)\""
targets=""
for _ in $(seq 50); do
  targets=$(timeout 5 xclip -selection clipboard -t TARGETS -o 2>/dev/null)
  grep -qx 'image/png' <<<"$targets" && break
  sleep 0.1
done
grep -qx 'image/png' <<<"$targets" || fail "the clipboard offers no image/png: $targets"
echo "copy preview: the clipboard offers image/png"
echo "PASS"
