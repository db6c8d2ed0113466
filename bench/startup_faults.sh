#!/usr/bin/env bash
# Counts the page faults a start-up takes from `main` to its first frame
# sent, in the main thread and in the program's other threads, for this
# program and the empty window (bench/empty_main_window): the median of RUNS
# runs each, in turn, under their own session bus on one Xvfb. A page that
# is mapped ahead is no fault: these are the traps the programs pay.
# Needs perf (apt-get install linux-perf), run as root or with
# kernel.perf_event_paranoid at most 1.
# Usage: bench/startup_faults.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-9}
command -v perf >/dev/null || { echo "startup_faults.sh: perf is missing (apt-get install linux-perf)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/run.sh" <<'RUN'
#!/usr/bin/env bash
# One run: prints the faults of the main thread and of the others.
set -euo pipefail
work=$1; shift
rm -f "$work/log" "$work/perf.data"
QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="stereopair.startup.debug=true" \
  perf record -q -k CLOCK_MONOTONIC -e page-faults -c 1 -o "$work/perf.data" -- "$@" 2>"$work/log" &
perf_pid=$!
until grep -q "first frame sent" "$work/log"; do
  kill -0 "$perf_pid" 2>/dev/null || { cat "$work/log" >&2; exit 1; }
  sleep 0.01
done
pkill -TERM -P "$perf_pid"
wait "$perf_pid" || true
# The step log and perf share the monotonic clock (milliseconds, seconds).
from=$(awk '/stereopair.startup: .* main$/ { printf "%.6f", $2 / 1000 }' "$work/log")
to=$(awk '/stereopair.startup: .* first frame sent$/ { printf "%.6f", $2 / 1000 }' "$work/log")
perf script -i "$work/perf.data" -F tid,time 2>/dev/null | awk -v from="$from" -v to="$to" '
  NR == 1 { main = $1 }
  { t = $2 + 0 }
  t >= from && t <= to { if ($1 == main) m++; else o++ }
  END { print m + 0, o + 0 }'
RUN
chmod +x "$work/run.sh"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
cat >"$work/all.sh" <<ALL
#!/usr/bin/env bash
set -euo pipefail
for i in \$(seq $runs); do
  "$work/run.sh" "$work" "$build/app/stereopair" >>"$work/stereopair"
  "$work/run.sh" "$work" "$build/bench/empty_main_window" >>"$work/empty"
done
ALL
chmod +x "$work/all.sh"
dbus-run-session -- tests/app/with_xvfb.sh "$work/all.sh" 2>/dev/null
printf 'page faults from main to the first frame sent, median of %d runs\n%-16s%14s%16s\n' "$runs" "" "main thread" "other threads"
for program in stereopair empty; do
  printf '%-16s%14s%16s\n' "$([ $program = empty ] && echo 'empty window' || echo stereopair)" \
    "$(cut -d' ' -f1 "$work/$program" | median)" "$(cut -d' ' -f2 "$work/$program" | median)"
done
