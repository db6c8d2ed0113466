/*
 * Reads a screen dump held in memory: the header's big-endian words first, then the checks on
 * version, format and sizes, and last the pixels, one by one through the header's colour masks. A
 * refusal puts its reason in whyNot, if the caller gave one, and returns an empty optional.
 */
#include "xwd_image.h"

#include <bit>

namespace {

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The value of `mask`'s bits, scaled to 8 bits.
std::uint32_t Channel(std::uint32_t pixel, std::uint32_t mask) {
    // A zero mask has no lowest bit: the shift below would be 32, which is undefined for a 32-bit
    // value.
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    std::uint32_t value = (pixel & mask) >> shift;
    // Five bits at their full 31 give 31 * 255 / 31 = 255, so narrow channels still reach full
    // brightness. Ten bits lose their lowest two: 1023 >> 2 = 255.
    if (bits < 8) value = value * 255 / ((1u << bits) - 1);
    if (bits > 8) value >>= bits - 8;
    return value;
}

bool Fail(std::string* whyNot, const char* reason) {
    if (whyNot) *whyNot = reason;
    return false;
}

}  // namespace

std::optional<XwdImage> ParseXwd(const std::vector<std::uint8_t>& bytes, std::string* whyNot) {
    constexpr std::size_t kHeaderWords = 25;
    // The comma operator drops Fail's false, so the statement returns nullopt.
    if (bytes.size() < kHeaderWords * 4) return Fail(whyNot, "shorter than an XWD header"), std::nullopt;
    std::uint32_t h[kHeaderWords];
    for (std::size_t i = 0; i < kHeaderWords; ++i) h[i] = BigEndian32(bytes.data() + 4 * i);
    const std::uint32_t headerSize = h[0], version = h[1], format = h[2];
    const std::uint32_t width = h[4], height = h[5], byteOrder = h[7];
    const std::uint32_t bitsPerPixel = h[11], bytesPerLine = h[12];
    const std::uint32_t redMask = h[14], greenMask = h[15], blueMask = h[16], colours = h[19];
    if (version != 7) return Fail(whyNot, "not XWD version 7"), std::nullopt;
    if (format != 2) return Fail(whyNot, "not a ZPixmap dump"), std::nullopt;
    if (bitsPerPixel != 32 && bitsPerPixel != 24) return Fail(whyNot, "not 24 or 32 bits per pixel"), std::nullopt;
    // Colour map entries of 12 bytes lie between header and pixels: a 100-byte header with 256
    // colours puts the pixels at 100 + 3072 = 3172.
    const std::uint64_t dataStart = std::uint64_t{headerSize} + std::uint64_t{colours} * 12;
    if (dataStart + std::uint64_t{bytesPerLine} * height > bytes.size())
        return Fail(whyNot, "pixel data cut short"), std::nullopt;
    if (std::uint64_t{width} * (bitsPerPixel / 8) > bytesPerLine) return Fail(whyNot, "rows too short"), std::nullopt;

    XwdImage image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.rgb.resize(std::size_t{width} * height);
    const std::size_t step = bitsPerPixel / 8;
    for (std::uint32_t y = 0; y < height; ++y) {
        // Rows are bytesPerLine apart, which may be more than width * step when they are padded.
        const std::uint8_t* row = bytes.data() + dataStart + std::uint64_t{bytesPerLine} * y;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = row + x * step;
            std::uint32_t pixel = 0;
            for (std::size_t b = 0; b < step; ++b) {
                // byte order 0 is least significant byte first
                const std::size_t shift = byteOrder == 0 ? 8 * b : 8 * (step - 1 - b);
                // The bytes 11 22 33 become 0x332211 in byte order 0 and 0x112233 otherwise.
                pixel |= std::uint32_t{p[b]} << shift;
            }
            image.rgb[std::size_t{y} * width + x] =
                (Channel(pixel, redMask) << 16) | (Channel(pixel, greenMask) << 8) | Channel(pixel, blueMask);
        }
    }
    return image;
}
