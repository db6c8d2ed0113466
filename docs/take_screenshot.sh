#!/usr/bin/env bash
# Takes docs/window.png: the window with its start-up pair, on a bare Xvfb.
# Usage: docs/take_screenshot.sh [BUILD_DIR]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
program=$build/app/stereopair
converter=$build/tests/app/xwd-to-png
work=$(mktemp -d)
trap 'kill "${app_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

display=""
for n in $(seq 90 199); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp -noreset &
xvfb_pid=$!
for _ in $(seq 100); do DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

DISPLAY=$display QT_QPA_PLATFORM=xcb "$program" &
app_pid=$!
for _ in $(seq 100); do DISPLAY=$display xwininfo -name Form1 >/dev/null 2>&1 && break; sleep 0.1; done
sleep 1  # let the first pair and the text settle

geometry=$(DISPLAY=$display xwininfo -name Form1)
x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$geometry")
y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$geometry")
w=$(awk '/Width:/ {print $2}' <<<"$geometry")
h=$(awk '/Height:/ {print $2}' <<<"$geometry")
DISPLAY=$display xwd -root -silent >"$work/screen.xwd"
"$converter" "$work/screen.xwd" "$work/screen.png" --crop "$x,$y,$w,$h"
cp "$work/screen.png" docs/window.png
echo "wrote docs/window.png (${w}x${h} at $x,$y)"
