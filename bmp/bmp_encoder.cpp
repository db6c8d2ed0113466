#include "bmp_encoder.h"

#include <cstring>

namespace stereopair {

namespace {

void Put16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> EncodeBmp(const StimulusImage& image) {
    const int side = image.side();
    const std::size_t rowBytes = BmpRowBytes(side);
    const std::size_t fileSize = BmpFileSize(side);
    std::vector<std::uint8_t> bytes(fileSize, 0);
    std::uint8_t* h = bytes.data();
    // File header.
    h[0] = 'B';
    h[1] = 'M';
    Put32(h + 2, static_cast<std::uint32_t>(fileSize));
    Put16(h + 6, 0);                                  // reserved
    Put16(h + 8, 0);                                  // reserved
    Put32(h + 10, static_cast<std::uint32_t>(kBmpHeaderSize));  // pixel data offset
    // Information header.
    Put32(h + 14, 40);                                // its size
    Put32(h + 18, static_cast<std::uint32_t>(side));  // width
    Put32(h + 22, static_cast<std::uint32_t>(side));  // height, positive: bottom row first
    Put16(h + 26, 1);                                 // planes
    Put16(h + 28, kBmpBitsPerPixel);                  // bits per pixel
    Put32(h + 30, 0);                                 // BI_RGB, uncompressed
    Put32(h + 34, static_cast<std::uint32_t>(rowBytes * static_cast<std::size_t>(side)));
    Put32(h + 38, 0);                                 // horizontal resolution
    Put32(h + 42, 0);                                 // vertical resolution
    Put32(h + 46, 0);                                 // colours used
    Put32(h + 50, 0);                                 // important colours

    // Stored pixels already lie as blue, green, red, reserved; only the
    // reserved byte, 0xFF in memory, is written as 0. Any padding stays 0.
    std::uint8_t* out = h + kBmpHeaderSize;
    for (int y = side - 1; y >= 0; --y, out += rowBytes) {
        const Pixel* row = image.row(y);
        for (int x = 0; x < side; ++x) {
            const Pixel p = row[x] & 0x00FFFFFFu;
            std::memcpy(out + 4 * static_cast<std::size_t>(x), &p, sizeof p);
        }
    }
    return bytes;
}

}  // namespace stereopair
