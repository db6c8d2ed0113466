#!/usr/bin/env bash
# Makes docs/rds/*.png, the pictures of docs/rds.md: each a pair (or the two
# eyes' disparity maps) from docs/rds_pictures.cpp, left and right side by
# side. Run it again after a change to the random-dot painter.
# Usage: docs/make_rds_pictures.sh [BUILD_DIR]   (default build; needs python3)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target stereopair_export
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"${CXX:-c++}" -std=c++20 -O2 -Wall -Wextra -I"$build/include/stimulus" -I"$build/include/export" \
  docs/rds_pictures.cpp "$build/export/libstereopair_export.a" "$build/session/libstereopair_session.a" \
  "$build/stimulus/libstereopair_stimulus.a" -o "$work/rds_pictures"
mkdir -p docs/rds
"$work/rds_pictures" "$work" | while read -r name tokens; do
  python3 docs/bmp_pair_to_png.py "$work/$name-left.bmp" "$work/$name-right.bmp" "docs/rds/$name.png"
  echo "wrote docs/rds/$name.png ($tokens)"
done
