# Sourced by the window tests, first thing.
#
# Sourcing makes a private folder $work and an EXIT trap that stops every process in `pids` and
# removes the folder.
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# fail MESSAGE ends the test as failed, with the program's log when it wrote one. A test may
# define its own after sourcing.
fail() { echo "FAIL: $*"; [ -f "$work/morvale.log" ] && sed 's/^/  morvale: /' "$work/morvale.log"; exit 1; }

# require_window_tools: skipped (77) without Xvfb, failed without xdotool; scripts/setup installs
# both.
require_window_tools() {
  command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed (scripts/setup installs it)"; exit 77; }
  command -v xdotool >/dev/null || fail "xdotool is not installed (scripts/setup installs it)"
}

# start_xvfb FIRST LAST [SCREEN] starts an X server (screen SCREEN, 1600x1000x24 unless given) on
# the first free display number in FIRST..LAST, adds its pid to the caller's `pids`, and exports DISPLAY, a private
# XDG_RUNTIME_DIR under $work and software GL. Exits 77 (skipped) when no server can start.
# MORVALE_XVFB_DISPLAYS="FIRST LAST" replaces the range (on a machine whose displays are shared out).
start_xvfb() {
  local display="" n xpid first=$1 last=$2
  [ -n "${MORVALE_XVFB_DISPLAYS:-}" ] && read -r first last <<<"$MORVALE_XVFB_DISPLAYS"
  for n in $(seq "$first" "$last"); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 "${3:-1600x1000x24}" -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xpid=$!
    for _ in $(seq 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      kill -0 "$xpid" 2>/dev/null || break
      sleep 0.1
    done
    if [ -e "/tmp/.X11-unix/X$n" ] && kill -0 "$xpid" 2>/dev/null; then
      display=":$n"
      pids+=("$xpid")
      break
    fi
    kill "$xpid" 2>/dev/null
  done
  [ -n "$display" ] || { echo "SKIP: no X server could be started"; cat "$work/xvfb.log"; exit 77; }
  export DISPLAY=$display
  export XDG_RUNTIME_DIR=$work/runtime
  mkdir -m 700 -p "$XDG_RUNTIME_DIR"
  export LIBGL_ALWAYS_SOFTWARE=1
}

# wait_entry KEY SECONDS: the line of KEY in the program's probe file ($probe), waiting up to
# SECONDS for it; fails (through the caller's `fail`) when the program ($morvale_pid) ends first.
wait_entry() {
  local key=$1 seconds=$2 line
  for _ in $(seq $((seconds * 10))); do
    kill -0 "$morvale_pid" 2>/dev/null || fail "morvale ended early"
    line=$(awk -F'\t' -v k="$key" '$1 == k' "$probe" 2>/dev/null)
    [ -n "$line" ] && { echo "$line"; return 0; }
    sleep 0.1
  done
  return 1
}

# find_window NAME [SECONDS]: the id of the first window whose title matches NAME, waiting up to
# SECONDS (60) for it. xdotool gives up on an X error when a window it is looking at goes away
# mid-search (Qt makes and drops a hidden window while it checks for OpenGL), so the search is
# tried again rather than trusted once.
find_window() {
  local name=$1 seconds=${2:-60} id
  for _ in $(seq $((seconds * 10))); do
    id=$(xdotool search --name "$name" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
