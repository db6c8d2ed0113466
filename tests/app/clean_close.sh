#!/usr/bin/env bash
# The real program, closed by its Close button's mnemonic (Alt+C typed through
# the X server), ends with status 0: in the sanitizer build that also means
# no leak was reported at exit. Run through with_xvfb.sh.
# Usage: clean_close.sh PROGRAM
set -uo pipefail
program=$1
[ -n "${DISPLAY:-}" ] || { echo "run me through with_xvfb.sh" >&2; exit 2; }
QT_QPA_PLATFORM=xcb "$program" &
pid=$!
shown=""
for _ in $(seq 300); do
  if xwininfo -name Form1 >/dev/null 2>&1; then shown=yes; break; fi
  sleep 0.1
done
if [ -z "$shown" ]; then
  echo "no window named Form1 appeared" >&2
  kill "$pid" 2>/dev/null
  exit 1
fi
# The window takes the focus itself; type Alt+C until it has gone.
for _ in $(seq 20); do
  kill -0 "$pid" 2>/dev/null || break
  xdotool key alt+c
  sleep 0.5
done
if kill -0 "$pid" 2>/dev/null; then
  echo "the window did not close on Alt+C" >&2
  kill "$pid"
  exit 1
fi
wait "$pid"
status=$?
echo "program ended with status $status"
[ "$status" -eq 0 ]
