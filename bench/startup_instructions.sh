#!/usr/bin/env bash
# Counts the instructions a start-up runs up to the end of its first frame:
# the program runs under callgrind on an Xvfb of its own, the profile is
# written as the first frame is painted and sent, and the program is then
# stopped. Prints the inclusive counts of the functions whose names match
# PATTERN (an extended regular expression; the default shows main, the
# font configuration, the window and the places start-up work went).
# Needs valgrind (apt-get install valgrind).
# Usage: bench/startup_instructions.sh [BUILD_DIR] [PATTERN]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
pattern=${2:-':main |FcInit |TForm1::TForm1|QApplication::exec\(\)|fallbacksForFamily|QFontEngineFT::loadGlyph\('}
command -v valgrind >/dev/null || { echo "startup_instructions.sh: valgrind is missing (apt-get install valgrind)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/run.sh" <<'RUN'
#!/usr/bin/env bash
set -euo pipefail
work=$1 program=$2
QT_LOGGING_RULES="stereopair.startup.debug=true" valgrind --tool=callgrind \
  --dump-after='QWidgetRepaintManager::paintAndFlush*' --callgrind-out-file="$work/profile" \
  "$program" 2>"$work/log" &
pid=$!
until grep -q "first frame sent" "$work/log"; do
  kill -0 "$pid" 2>/dev/null || { cat "$work/log" >&2; exit 1; }
  sleep 0.05
done
kill -TERM "$pid"
wait "$pid" || true
RUN
chmod +x "$work/run.sh"
dbus-run-session -- tests/app/with_xvfb.sh "$work/run.sh" "$work" "$build/app/stereopair" 2>/dev/null
# The first dump ends with the first frame; the counts run from the start.
callgrind_annotate --inclusive=yes "$work/profile.1" | grep -E "PROGRAM TOTALS|$pattern" | cut -c1-160
