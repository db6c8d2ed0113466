#pragma once

#include <cstddef>
#include <cstdint>

#include "stimulus/color.h"

namespace stereopair::bindings {

// An image's stored pixels (row by row from the top, each a Pixel word, see
// stimulus/color.h) in the layouts the front ends hand out.

// Red, green, blue bytes per pixel, rows from the top (NumPy's (N, N, 3)).
void CopyRgb(const Pixel* pixels, std::size_t count, std::uint8_t* rgb);

// Red, green, blue, 0xFF per pixel, rows from the top (a canvas's ImageData).
void CopyRgba(const Pixel* pixels, std::size_t count, std::uint8_t* rgba);

// Three planes, each column by column (MATLAB's L(row, col, channel)).
void CopyPlanes(const Pixel* pixels, int width, int height, std::uint8_t* red, std::uint8_t* green,
                std::uint8_t* blue);

// The way back from red, green, blue bytes, for a stored image.
void PixelsFromRgb(const std::uint8_t* rgb, std::size_t count, Pixel* pixels);

}  // namespace stereopair::bindings
