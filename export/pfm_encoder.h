#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace stereopair {

// A greyscale PFM file: "Pf", the width and height, -1 (little-endian), then
// the rows from the bottom up as float32. `values` holds `width` x `height`
// floats, rows from the top. NaN is written as +inf, which is how the
// Middlebury benchmark marks pixels without a value. Throws
// std::invalid_argument when the sizes do not match.
std::vector<std::uint8_t> EncodePfm(std::span<const float> values, int width, int height);

// The text before the first row: what a save holds back until the rows are
// on disk, so that a file cut short is no map.
std::size_t PfmHeaderSize(int width, int height);

}  // namespace stereopair
