#!/usr/bin/env bash
# Start-up benchmark: process start to the first pair on screen, against an
# empty Qt main window's start to first show, side by side on one Xvfb.
# Usage: bench/startup_ratio.sh [BUILD_DIR] [TRIALS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
trials=${2:-15}
exec tests/app/with_xvfb.sh "$build/bench/startup_ratio" "$build/app/stereopair" "$build/bench/empty_main_window" "$trials"
