#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "stimulus/image.h"

namespace stereopair {

// A 32-bit uncompressed BMP with the 40-byte information header.
inline constexpr std::size_t kBmpHeaderSize = 54;
inline constexpr int kBmpBitsPerPixel = 32;

// A row of `width` pixels as stored: padded to a multiple of 4 bytes, which
// at 32 bits per pixel it always is already.
constexpr std::size_t BmpRowBytes(int width) {
    return (static_cast<std::size_t>(width) * kBmpBitsPerPixel + 31) / 32 * 4;
}
constexpr std::size_t BmpFileSize(int side) { return kBmpHeaderSize + BmpRowBytes(side) * static_cast<std::size_t>(side); }

// The window's image.
inline constexpr std::size_t kBmpRowBytes = BmpRowBytes(kImageSide);
inline constexpr std::size_t kBmpFileSize = BmpFileSize(kImageSide);  // 360,054

// The image as the bytes of a BMP file: header, then the rows from the bottom
// up, each pixel blue, green, red and a reserved 0.
std::vector<std::uint8_t> EncodeBmp(const StimulusImage& image);

// The bytes of that file from `offset` on, as many as `into` holds (zeros
// past its end): a row at a time, so that a large picture can be written
// without the whole file in memory.
void BmpBytesAt(const StimulusImage& image, std::size_t offset, std::span<std::uint8_t> into);

}  // namespace stereopair
