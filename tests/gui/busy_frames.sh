#!/usr/bin/env bash
# The window stays responsive while an analysis fills every core: the reading's threads run at
# a lower priority than the UI thread, and the frames the pointer causes keep coming, by the
# window's own frame log (MORVALE_FRAME_LOG). The gaps are measured and printed; the check on
# them is generous, since a busy CI machine delays any frame.
# Usage: busy_frames.sh MORVALE. Exit 77 (skipped) only when no X server can be started.
set -uo pipefail
morvale=$1
# shellcheck source=window_test.sh
source "$(dirname "$0")/window_test.sh"
require_window_tools
command -v python3 >/dev/null || fail "python3 is not installed (scripts/setup installs it)"

start_xvfb 241 270

# 600 MB of this machine's own programs and libraries: all kinds of sections, strings and code.
big=$work/big.bin
find /usr/lib /usr/bin -type f -size +200k 2>/dev/null | sort | xargs cat 2>/dev/null |
  head -c 600000000 >"$big"
[ "$(stat -c %s "$big")" -ge 300000000 ] || fail "cannot gather a file of 300 MB or more"
# The pointer moves over the central panel every 30 ms while the file is read.
moves=()
for i in $(seq 2000); do
  moves+=(mousemove $((800 + (i % 40) * 5)) $((300 + (i % 7) * 9)) sleep 0.03)
done
probe=$work/probe.tsv
frames=$work/frames.tsv
MORVALE_FRAME_LOG=$frames MORVALE_PROBE_FILE=$probe "$morvale" "$big" >"$work/morvale.log" 2>&1 &
morvale_pid=$!
pids+=("$morvale_pid")
window=$(find_window 'morvale — binary to art')
[ -n "$window" ] || fail "no window titled 'morvale — binary to art'"
analysed() { awk -F'\t' '$1 == "analysis" { f = 1 } END { exit !f }' "$probe" 2>/dev/null; }

moved_from=$(python3 -c 'import time; print(time.clock_gettime_ns(time.CLOCK_MONOTONIC))')
xdotool "${moves[@]}" &
mover=$!
pids+=("$mover")

# While it reads: every busy thread but the UI thread yields to it. The pool's workers keep their
# lower priority once they have worked, so a reading that ends before the first look (a warm
# page cache) still shows them.
niced=0 ui_nice="" busy=""
wanted=2
[ "$(nproc)" -gt 2 ] || wanted=1
for _ in $(seq 100); do
  busy=$(ps -L -o tid=,ni=,pcpu= -p "$morvale_pid" 2>/dev/null)
  niced=$(awk '$2 >= 5 { n++ } END { print n + 0 }' <<<"$busy")
  ui_nice=$(awk -v pid="$morvale_pid" '$1 == pid { print $2 }' <<<"$busy")
  [ "$niced" -ge "$wanted" ] && break
  sleep 0.1
done
for _ in $(seq 3000); do analysed && break; sleep 0.1; done
moved_to=$(python3 -c 'import time; print(time.clock_gettime_ns(time.CLOCK_MONOTONIC))')
kill "$mover" 2>/dev/null
analysed || fail "the file was not read within 300 s"
echo "threads of the reading at a lower priority: $niced; the UI thread's nice value: $ui_nice"
[ "$niced" -ge "$wanted" ] || fail "the reading's threads run at the UI thread's priority: $busy"
[ "$ui_nice" = 0 ] || fail "the UI thread runs at nice $ui_nice, not 0"

python3 - "$frames" "$moved_from" "$moved_to" <<'PY' || fail "the frames did not keep coming"
import sys
begin, end = int(sys.argv[2]), int(sys.argv[3])
rows = [list(map(int, line.split())) for line in open(sys.argv[1]) if line.strip()]
inside = [r for r in rows if begin <= r[0] <= end]
assert len(inside) > 10, 'only %d frames while the pointer moved' % len(inside)
gaps = sorted((b[0] - a[0]) / 1e6 for a, b in zip(inside, inside[1:]))
cpu = sorted(r[2] / 1000 for r in inside)
print('%d frames in %.1f s of pointer moves while reading: gap median %.0f ms, 95th %.0f, '
      'max %.0f, %d over 100 ms; frame CPU median %.1f ms, 95th %.1f'
      % (len(inside), (end - begin) / 1e9, gaps[len(gaps) // 2], gaps[int(len(gaps) * 0.95)],
         gaps[-1], sum(g > 100 for g in gaps), cpu[len(cpu) // 2], cpu[int(len(cpu) * 0.95)]))
# Generous: a loaded machine delays frames, but the pointer's frames must keep coming.
assert gaps[len(gaps) // 2] < 100, 'the median gap is %.0f ms' % gaps[len(gaps) // 2]
assert gaps[-1] < 3000, 'a gap of %.0f ms' % gaps[-1]
PY
echo "PASS"
