#pragma once

// Saved pictures read back: the tests' one BMP reader, which takes only the
// square 32-bit form the writer makes and checks each header field it reads.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "bmp/bmp_encoder.h"
#include "stimulus/image.h"
#include "support/temp_folder.h"

namespace stereopair::testing {

// A header field of `size` bytes, the least significant first.
inline std::uint32_t LittleEndianAt(const std::vector<std::uint8_t>& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

// The file's picture, or nothing when it is not a whole square 32-bit BMP.
inline std::optional<StimulusImage> ReadBmpImage(const std::filesystem::path& file) {
    const std::vector<std::uint8_t> bytes = FileContent(file);
    if (bytes.size() < kBmpHeaderSize || bytes[0] != 'B' || bytes[1] != 'M') return std::nullopt;
    const std::uint32_t side = LittleEndianAt(bytes, 18, 4);
    if (side == 0 || side > 4096 || LittleEndianAt(bytes, 22, 4) != side ||
        bytes.size() != BmpFileSize(static_cast<int>(side)) || LittleEndianAt(bytes, 2, 4) != bytes.size() ||
        LittleEndianAt(bytes, 10, 4) != kBmpHeaderSize || LittleEndianAt(bytes, 14, 4) != 40 ||
        LittleEndianAt(bytes, 26, 2) != 1 || LittleEndianAt(bytes, 28, 2) != kBmpBitsPerPixel ||
        LittleEndianAt(bytes, 30, 4) != 0)
        return std::nullopt;
    const int n = static_cast<int>(side);
    StimulusImage image(n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const std::size_t at = kBmpHeaderSize + static_cast<std::size_t>(n - 1 - y) * BmpRowBytes(n) +
                                   static_cast<std::size_t>(x) * 4;
            image.row(y)[x] = 0xFF000000u | LittleEndianAt(bytes, at, 3);
        }
    return image;
}

}  // namespace stereopair::testing
