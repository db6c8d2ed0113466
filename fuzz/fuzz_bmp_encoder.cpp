// The BMP encoder over any pixel contents, the reserved top byte included:
// every header field and the size are always right, and each pixel reads
// back from its place in the bottom-up rows.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bmp/bmp_encoder.h"

namespace {

using namespace stereopair;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "BMP check failed: %s\n", what);
    std::abort();
}

std::uint32_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static StimulusImage* const image = new StimulusImage;
    // The input's bytes, repeated, fill all 360,000 bytes of pixel words.
    auto* words = reinterpret_cast<std::uint8_t*>(image->data());
    const std::size_t total = sizeof(Pixel) * kPixelCount;
    for (std::size_t i = 0; i < total; ++i) words[i] = size ? data[i % size] : 0;

    const std::vector<std::uint8_t> b = EncodeBmp(*image);
    struct Field {
        std::size_t at;
        int bytes;
        std::uint32_t value;
    };
    constexpr std::uint32_t rowBytes = 4 * 300;
    const Field header[] = {
        {0, 1, 'B'}, {1, 1, 'M'}, {2, 4, 54 + rowBytes * 300}, {6, 2, 0}, {8, 2, 0}, {10, 4, 54},
        {14, 4, 40}, {18, 4, 300}, {22, 4, 300}, {26, 2, 1}, {28, 2, 32}, {30, 4, 0},
        {34, 4, rowBytes * 300}, {38, 4, 0}, {42, 4, 0}, {46, 4, 0}, {50, 4, 0}};
    if (b.size() != 54 + rowBytes * 300) Fail("file size");
    for (const Field& f : header)
        if (Le(b, f.at, f.bytes) != f.value) Fail("header field");

    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) {
            const std::size_t at = 54 + static_cast<std::size_t>(299 - y) * rowBytes + static_cast<std::size_t>(x) * 4;
            // Blue, green, red, then a reserved 0: the colour without its top byte.
            const ColorValue colour = image->colorAt(x, y);
            if (b[at] != ((colour >> 16) & 0xFF) || b[at + 1] != ((colour >> 8) & 0xFF) || b[at + 2] != (colour & 0xFF) ||
                b[at + 3] != 0)
                Fail("pixel");
        }
    return 0;
}
