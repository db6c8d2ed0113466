#!/usr/bin/env bash
# Start-up benchmark: process start to the first pair on screen, against an
# empty Qt main window's start to first show (and the same window with one
# line of text), side by side on one Xvfb. --steps reports instead when each
# program reached each step of its start-up.
#
# The programs run under their own session bus, as on a desktop: without one,
# libdbus forks a helper to look for a bus, and every page a program writes
# after that fork is copied, which charges each program for its own size.
# --no-session-bus measures that case instead.
#
# --pairs OTHER_BUILD_DIR compares the step log of this build and another,
# started in turn TRIALS times each: measure a change that way, since the
# yardsticks move by more between runs than most changes give.
# Usage: bench/startup_ratio.sh [--no-session-bus] [--steps | --pairs OTHER_BUILD_DIR] [BUILD_DIR] [TRIALS]
set -euo pipefail
cd "$(dirname "$0")/.."
bus=(dbus-run-session --)
mode=()
other=""
while [ $# -gt 0 ]; do
  case $1 in
    --no-session-bus) bus=(env -u DBUS_SESSION_BUS_ADDRESS); shift ;;
    --steps) mode=(--steps); shift ;;
    --pairs) [ $# -ge 2 ] || { echo "startup_ratio.sh: --pairs needs the other build's directory" >&2; exit 2; }
             mode=(--pairs); other=$2; shift 2 ;;
    *) break ;;
  esac
done
if [ "${bus[0]}" = dbus-run-session ] && ! command -v dbus-run-session >/dev/null; then
  echo "startup_ratio.sh: dbus-run-session is missing (scripts/setup installs it); measuring without a session bus" >&2
  bus=(env -u DBUS_SESSION_BUS_ADDRESS)
fi
build=${1:-build}
trials=${2:-15}
second="$build/bench/empty_main_window"
[ -n "$other" ] && second="$other/app/stereopair"
exec "${bus[@]}" tests/app/with_xvfb.sh "$build/bench/startup_ratio" "${mode[@]}" "$build/app/stereopair" \
  "$second" "$trials"
