#!/usr/bin/env bash
# Makes the README's gallery, docs/gallery/*.png: one stimulus pair of each
# kind, painted by the batch tool from the start-up state and shown left and
# right image side by side. Run it again after a change to the painters.
# Usage: docs/make_gallery.sh [BUILD_DIR]   (default build; needs python3)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
batch=$build/tools/stereopair-batch
[ -x "$batch" ] || cmake --build "$build" --target stereopair-batch
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name and batch tokens, one pair each
pictures=(
  "dense"
  "sparse-phantom type=0 draw-sparse"
  "sparse-capture type=1 draw-sparse"
  "sparse-capture-julesz type=2 draw-sparse"
  "occluder-band occluder-gray=128 draw-occluder"
  "occluder-diamond occluder=1 occluder-gray=128 draw-occluder"
  "rds-scattered draw-rds"
  "rds-lattice rds-dots=lattice draw-rds"
  "rds-round rds-dot-shape=round rds-dot-size=4 draw-rds"
  "rds-anticorrelated rds-correlation=-1 draw-rds"
  "rds-disc rds-target=disc draw-rds"
  "rds-nonius rds-fixation=nonius rds-border=12 draw-rds"
  "rds-quarter-pixel rds-disparity=0.25 draw-rds"
)
mkdir -p docs/gallery
for entry in "${pictures[@]}"; do
  read -r name tokens <<<"$entry"
  # shellcheck disable=SC2086  # the tokens are meant to split
  "$batch" $tokens save-left="$work/$name-left.bmp" save-right="$work/$name-right.bmp"
  python3 docs/bmp_pair_to_png.py "$work/$name-left.bmp" "$work/$name-right.bmp" "docs/gallery/$name.png"
  echo "wrote docs/gallery/$name.png ($tokens)"
done
