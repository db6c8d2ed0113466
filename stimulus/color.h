#pragma once

#include <bit>
#include <cstdint>

namespace stereopair {

static_assert(std::endian::native == std::endian::little,
              "a stored pixel word must lie in memory in the byte order named below");

// A colour as the painters compute it: 0x00BBGGRR, red in the low byte.
using ColorValue = std::uint32_t;

// A stored pixel. Natively its bytes are blue, green, red, 0xFF in memory,
// which is both a BMP row entry and a QImage::Format_RGB32 pixel, so neither
// needs converting. In the browser build they are red, green, blue, 0xFF, a
// canvas's ImageData bytes, so an image goes to a canvas as it lies; only
// the BMP encoder swaps there. Nothing but the two conversions below and
// the copies out of an image depends on the order.
using Pixel = std::uint32_t;

#if defined(__EMSCRIPTEN__)
#define STEREOPAIR_PIXEL_RGBA 1
#endif

inline constexpr ColorValue kWhite = 0xFFFFFF;
inline constexpr ColorValue kBlack = 0x000000;

// The three encodings of a cell or grey level. Levels come from signed fields,
// so the product is formed with 32-bit wrap-around, never as signed overflow.
constexpr ColorValue GrayColor(std::int32_t v) { return static_cast<std::uint32_t>(v) * 0x010101u; }
constexpr ColorValue CyanColor(std::int32_t v) { return static_cast<std::uint32_t>(v) * 0x010100u; }
constexpr ColorValue RedColor(std::int32_t v) { return static_cast<std::uint32_t>(v); }

// The one colour conversion. Only the low three bytes name a colour; a
// non-zero top byte (a level outside 0-255) is ignored.
#if defined(STEREOPAIR_PIXEL_RGBA)
constexpr Pixel PixelFromColor(ColorValue c) { return 0xFF000000u | (c & 0x00FFFFFFu); }

constexpr ColorValue ColorFromPixel(Pixel p) { return p & 0x00FFFFFFu; }
#else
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
#endif

}  // namespace stereopair
