#pragma once

#include <bit>
#include <cstdint>

namespace stereopair {

static_assert(std::endian::native == std::endian::little,
              "a stored pixel word must lie in memory as blue, green, red, reserved");

// A colour as the painters compute it: 0x00BBGGRR, red in the low byte.
using ColorValue = std::uint32_t;

// A stored pixel: the bytes blue, green, red, 0xFF in memory, which is both a
// BMP row entry and a QImage::Format_RGB32 pixel, so neither needs converting.
using Pixel = std::uint32_t;

inline constexpr ColorValue kWhite = 0xFFFFFF;
inline constexpr ColorValue kBlack = 0x000000;

// The three encodings of a cell or grey level. Levels come from signed fields,
// so the product is formed with 32-bit wrap-around, never as signed overflow.
constexpr ColorValue GrayColor(std::int32_t v) { return static_cast<std::uint32_t>(v) * 0x010101u; }
constexpr ColorValue CyanColor(std::int32_t v) { return static_cast<std::uint32_t>(v) * 0x010100u; }
constexpr ColorValue RedColor(std::int32_t v) { return static_cast<std::uint32_t>(v); }

// The one colour conversion. Only the low three bytes name a colour; a
// non-zero top byte (a level outside 0-255) is ignored.
constexpr Pixel PixelFromColor(ColorValue c) {
    const std::uint32_t red = c & 0xFFu;
    const std::uint32_t green = (c >> 8) & 0xFFu;
    const std::uint32_t blue = (c >> 16) & 0xFFu;
    return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

constexpr ColorValue ColorFromPixel(Pixel p) {
    const std::uint32_t red = (p >> 16) & 0xFFu;
    const std::uint32_t green = (p >> 8) & 0xFFu;
    const std::uint32_t blue = p & 0xFFu;
    return red | (green << 8) | (blue << 16);
}

}  // namespace stereopair
