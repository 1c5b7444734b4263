#!/usr/bin/env bash
# The command line: --version and --help print and end with status 0 without any display; an
# unknown option is one "Error: …" line and status 1, with no window; "-- PATH" opens a PATH
# that starts with "-". Usage: command_line.sh MORVALE. Exit 77 (skipped) only when no X server
# can be started.
set -uo pipefail
morvale=$(realpath "$1")
# shellcheck source=window_test.sh
source "$(dirname "$0")/window_test.sh"
failures=0
check() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run TITLE STATUS ARG...: the program without any display, at most 20 s; sets $out and $err.
mkdir -p "$work"
run() {
  local title=$1 expected=$2 status
  shift 2
  timeout 20 env -i PATH="$PATH" HOME="$work" XDG_RUNTIME_DIR="$work" "$morvale" "$@" \
    >"$work/out.log" 2>"$work/err.log"
  status=$?
  out=$(cat "$work/out.log")
  err=$(cat "$work/err.log")
  [ "$status" = "$expected" ] || { check "$title: status $status, expected $expected ($err)"; return 1; }
}

if run "--version" 0 --version; then
  [ "$out" = "morvale 1.0.1" ] || check "--version printed \"$out\""
  [ -z "$err" ] || check "--version wrote to standard error: $err"
  echo "ok: --version prints \"$out\""
fi
if run "--help" 0 --help; then
  grep -q '^Usage: morvale \[PATH\]$' <<<"$out" || check "--help has no usage line: $out"
  grep -q -- '--version' <<<"$out" || check "--help does not name --version: $out"
  [ -z "$err" ] || check "--help wrote to standard error: $err"
  echo "ok: --help prints a usage"
fi
if run "-h" 0 -h; then
  grep -q '^Usage: morvale' <<<"$out" || check "-h printed \"$out\""
fi
# A display is there: an unknown option must still not open the window.
require_window_tools
start_xvfb 211 239
for option in --frob -x --version=2; do
  timeout 20 "$morvale" "$option" >"$work/out.log" 2>"$work/err.log"
  status=$?
  lines=$(wc -l <"$work/err.log")
  first=$(head -n 1 "$work/err.log")
  if [ "$status" != 1 ]; then
    check "$option: status $status, expected 1"
  elif [ "$lines" != 1 ] || [[ "$first" != "Error: unknown option '$option'"* ]]; then
    check "$option: standard error reads \"$(cat "$work/err.log")\""
  else
    echo "ok: $option is refused: $first"
  fi
done

# "-- PATH" opens PATH even when it starts with "-".
mkdir -p "$work/in"
cp /bin/ls "$work/in/-dashed" || check "no /bin/ls to read"
probe=$work/probe.tsv
(cd "$work/in" && MORVALE_PROBE_FILE=$probe exec "$morvale" -- -dashed) >"$work/morvale.log" 2>&1 &
morvale_pid=$!
pids+=("$morvale_pid")
line=$(wait_entry analysis 120) || fail "\"-- -dashed\" showed no analysis within 120 s"
name=$(cut -f7 <<<"$line")
[ "$name" = "-dashed" ] || check "\"-- -dashed\" read \"$name\""
echo "ok: -- -dashed opens the file \"$name\""
[ "$failures" = 0 ] || exit 1
echo "PASS"
