#!/usr/bin/env bash
# The random-dot painter natively and as WebAssembly: bench/rds_frames.cpp
# built by em++ as the browser package builds the core (-O3, SIMD, no
# contraction as the painter's sources have it) and run by node, in turns
# with the native build's rds_frames; each prints its median per pair and
# the digest of its last pair, which must agree.
#   bench/rds_wasm.sh [BUILD_DIR] [side frames turns round]   (build; 512 100 9 0)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
args=("${@:-512 100 9 0}")
out=$build/bench-wasm
mkdir -p "$out"
sources=(stimulus/*.cpp)
# Debian's emscripten finds its own Node modules (acorn) there.
NODE_PATH=/usr/share/nodejs em++ -std=c++20 -O3 -msimd128 -fexceptions -ffp-contract=off -Wall -Wextra -I. -Istimulus \
  bench/rds_frames.cpp "${sources[@]}" -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=node -sSINGLE_FILE=1 -o "$out/rds_frames.js"
for turn in 1 2; do
  echo "native: $("$build/bench/rds_frames" ${args[*]})"
  echo "wasm:   $(node "$out/rds_frames.js" ${args[*]})"
done
