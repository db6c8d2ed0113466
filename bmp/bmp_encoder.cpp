#include "bmp_encoder.h"

#include <algorithm>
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

void BmpHeader(int side, std::uint8_t* h) {
    const std::size_t rowBytes = BmpRowBytes(side);
    const std::size_t fileSize = BmpFileSize(side);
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
}

// Natively, stored pixels already lie as blue, green, red, reserved; only
// the reserved byte, 0xFF in memory, is written as 0. Any padding stays 0.
void EncodeRow(const StimulusImage& image, int y, std::uint8_t* out) {
    const Pixel* row = image.row(y);
    for (int x = 0; x < image.side(); ++x) {
#if defined(STEREOPAIR_PIXEL_RGBA)
        const Pixel q = row[x];
        const Pixel p = ((q >> 16) & 0xFFu) | (q & 0xFF00u) | ((q & 0xFFu) << 16);
#else
        const Pixel p = row[x] & 0x00FFFFFFu;
#endif
        std::memcpy(out + 4 * static_cast<std::size_t>(x), &p, sizeof p);
    }
}

}  // namespace

void BmpBytesAt(const StimulusImage& image, std::size_t offset, std::span<std::uint8_t> into) {
    const int side = image.side();
    const std::size_t rowBytes = BmpRowBytes(side);
    std::fill(into.begin(), into.end(), 0);
    if (offset < kBmpHeaderSize) {
        std::uint8_t header[kBmpHeaderSize] = {};
        BmpHeader(side, header);
        const std::size_t count = std::min(into.size(), kBmpHeaderSize - offset);
        std::memcpy(into.data(), header + offset, count);
        into = into.subspan(count);
        offset = kBmpHeaderSize;
    }
    // Rows from the bottom up; one cut by either end of `into` goes through a row of its own.
    std::vector<std::uint8_t> partial;
    while (!into.empty()) {
        const std::size_t at = offset - kBmpHeaderSize;
        const std::size_t stored = at / rowBytes;
        if (stored >= static_cast<std::size_t>(side)) break;  // past the end: zeros
        const int y = side - 1 - static_cast<int>(stored);
        const std::size_t within = at % rowBytes;
        const std::size_t count = std::min(into.size(), rowBytes - within);
        if (within == 0 && count == rowBytes) {
            EncodeRow(image, y, into.data());
        } else {
            partial.assign(rowBytes, 0);
            EncodeRow(image, y, partial.data());
            std::memcpy(into.data(), partial.data() + within, count);
        }
        into = into.subspan(count);
        offset += count;
    }
}

std::vector<std::uint8_t> EncodeBmp(const StimulusImage& image) {
    std::vector<std::uint8_t> bytes(BmpFileSize(image.side()), 0);
    BmpBytesAt(image, 0, bytes);
    return bytes;
}

}  // namespace stereopair
