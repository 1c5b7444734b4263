#!/usr/bin/env bash
# Without a reachable display the program says why on its first line of standard error and
# ends with status 1, instead of Qt's abort. Usage: unreachable_display.sh MORVALE
set -uo pipefail
morvale=$1
# shellcheck source=window_test.sh
source "$(dirname "$0")/window_test.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A display number nobody serves.
free=""
for n in $(seq 240 299); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { free=$n; break; }
done
[ -n "$free" ] || { echo "SKIP: no free display number"; exit 77; }

# expect "TITLE" "FIRST LINE" ENV... : runs the program with exactly that environment.
expect() {
  local title=$1 line=$2
  shift 2
  local status first
  timeout 20 env -i PATH="$PATH" HOME="$work" XDG_RUNTIME_DIR="$work" "$@" "$morvale" \
    >"$work/out.log" 2>"$work/err.log"
  status=$?
  first=$(head -n 1 "$work/err.log")
  if [ "$status" != 1 ]; then
    fail "$title: status $status, expected 1 ($(head -c 300 "$work/err.log"))"
  elif [ "$first" != "$line" ]; then
    fail "$title: first line \"$first\", expected \"$line\""
  else
    echo "ok: $title"
  fi
}

mkdir -p "$work"
expect "an X display nobody serves" \
  "Error: cannot open the window: cannot connect to the X display \":$free\"" \
  DISPLAY=":$free"
expect "no display at all" \
  "Error: cannot open the window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"
expect "a Wayland display without its compositor" \
  "Error: cannot open the window: cannot connect to the Wayland display \"$work/nowhere-0\"" \
  QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=nowhere-0
expect "neither of two platforms" \
  "Error: cannot open the window: cannot connect to the Wayland display \"$work/nowhere-0\"; cannot connect to the X display \":$free\"" \
  QT_QPA_PLATFORM="wayland;xcb" WAYLAND_DISPLAY=nowhere-0 DISPLAY=":$free"
[ "$failures" = 0 ] || exit 1
echo "PASS"
