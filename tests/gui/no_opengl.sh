#!/usr/bin/env bash
# Without an OpenGL context for the window (X11 with its GL integration off, or a Qt platform
# without OpenGL) the program says so in one line, "Error: cannot open the window: …" naming the
# platform, and ends with status 1 instead of a crash. Usage: no_opengl.sh MORVALE. Exit 77
# (skipped) only when no X server can be started.
set -uo pipefail
morvale=$1
# shellcheck source=window_test.sh
source "$(dirname "$0")/window_test.sh"
require_window_tools
start_xvfb 211 239
failures=0
check() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect TITLE "FIRST LINE" ENV...: the program on /bin/ls with that environment added.
expect() {
  local title=$1 line=$2 status
  shift 2
  timeout 30 env "$@" "$morvale" /bin/ls >"$work/out.log" 2>"$work/err.log"
  status=$?
  if [ "$status" != 1 ]; then
    check "$title: status $status, expected 1 ($(head -c 300 "$work/err.log"))"
  elif [ "$(cat "$work/err.log")" != "$line" ]; then
    check "$title: standard error reads \"$(cat "$work/err.log")\", expected the one line \"$line\""
  else
    echo "ok: $title: $line"
  fi
}

expect "X11 without GL integration" \
  'Error: cannot open the window: the Qt platform "xcb" cannot make an OpenGL context (QT_XCB_GL_INTEGRATION is "none")' \
  QT_XCB_GL_INTEGRATION=none
expect "the minimal platform" \
  'Error: cannot open the window: the Qt platform "minimal" cannot make an OpenGL context' \
  QT_QPA_PLATFORM=minimal
expect "the offscreen platform without a display" \
  'Error: cannot open the window: the Qt platform "offscreen" cannot make an OpenGL context' \
  QT_QPA_PLATFORM=offscreen DISPLAY=
[ "$failures" = 0 ] || exit 1
echo "PASS"
