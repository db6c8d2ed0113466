#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "stimulus/image.h"

namespace stereopair {

// A 32-bit uncompressed BMP with the 40-byte information header.
inline constexpr std::size_t kBmpHeaderSize = 54;
inline constexpr std::size_t kBmpRowBytes = 4 * kImageSide;
inline constexpr std::size_t kBmpFileSize = kBmpHeaderSize + kBmpRowBytes * kImageSide;  // 360,054

// The image as the bytes of a BMP file: header, then the rows from the bottom
// up, each pixel blue, green, red and a reserved 0.
std::vector<std::uint8_t> EncodeBmp(const StimulusImage& image);

}  // namespace stereopair
