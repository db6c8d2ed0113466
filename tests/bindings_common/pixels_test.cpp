/*
 * Checks the routines that copy pixels to and from the byte layouts of other languages:
 * interleaved RGB and RGBA, and three separate colour planes. Each result is compared, byte by
 * byte, with the colour that ColorFromPixel gives for the same pixel. The buffers are longer than
 * needed and filled with 0xAB, so a write past the end changes a byte that the test looks at
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "bindings/common/pixels.h"

namespace stereopair::bindings {
namespace {

// Pixels of random colours, so that a byte taken from the wrong channel or
// the wrong place shows.
std::vector<Pixel> RandomPixels(std::size_t count) {
    // The count is the seed, so a size gets the same pixels on every run and a failure can be
    // repeated.
    std::mt19937 random(static_cast<std::uint32_t>(count));
    std::vector<Pixel> pixels(count);
    for (Pixel& p : pixels) p = PixelFromColor(random() & 0xFFFFFFu);
    return pixels;
}

// A colour has red in its lowest byte, then green, then blue: 0x332211 is red 0x11, green 0x22 and
// blue 0x33.
std::uint8_t Red(Pixel p) { return static_cast<std::uint8_t>(ColorFromPixel(p)); }
std::uint8_t Green(Pixel p) { return static_cast<std::uint8_t>(ColorFromPixel(p) >> 8); }
std::uint8_t Blue(Pixel p) { return static_cast<std::uint8_t>(ColorFromPixel(p) >> 16); }

// Counts around the fast paths' steps and tails, and a whole image.
const std::size_t kCounts[] = {0, 1, 7, 8, 10, 11, 12, 19, 64, 1001, 90000};

TEST(PixelLayouts, RgbAndRgbaMatchThePixelsColoursAndWriteNothingPastTheEnd) {
    for (const std::size_t count : kCounts) {
        SCOPED_TRACE(count);
        // With a count of 0 the vector's data() may be null, so the copies have to accept that.
        const std::vector<Pixel> pixels = RandomPixels(count);
        std::vector<std::uint8_t> rgb(3 * count + 32, 0xAB), rgba(4 * count + 32, 0xAB);
        CopyRgb(pixels.data(), count, rgb.data());
        CopyRgba(pixels.data(), count, rgba.data());
        for (std::size_t i = 0; i < count; ++i) {
            const Pixel p = pixels[i];
            ASSERT_EQ((std::vector<std::uint8_t>{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]}),
                      (std::vector<std::uint8_t>{Red(p), Green(p), Blue(p)}))
                << "pixel " << i;
            ASSERT_EQ((std::vector<std::uint8_t>{rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]}),
                      (std::vector<std::uint8_t>{Red(p), Green(p), Blue(p), 0xFF}))
                << "pixel " << i;
        }
        for (std::size_t i = 3 * count; i < rgb.size(); ++i) ASSERT_EQ(rgb[i], 0xAB) << "past the end";
        for (std::size_t i = 4 * count; i < rgba.size(); ++i) ASSERT_EQ(rgba[i], 0xAB) << "past the end";

        // The way back is checked on whole Pixel values, not channel by channel, so any other bits
        // must also come out as PixelFromColor sets them.
        std::vector<Pixel> back(count);
        PixelsFromRgb(rgb.data(), count, back.data());
        EXPECT_EQ(back, pixels);
    }
}

TEST(PixelLayouts, PlanesAreColumnMajorForEverySize) {
    // Sizes that fill the fast blocks exactly, and ones that leave rows,
    // columns or both to the plain loop.
    const std::pair<int, int> sizes[] = {{300, 300}, {16, 16}, {17, 17}, {4, 4}, {3, 3}, {1, 1}, {301, 299}, {8, 36}, {36, 8}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        const std::vector<Pixel> pixels = RandomPixels(count);
        std::vector<std::uint8_t> planes(3 * count + 16, 0xAB);
        // The three planes lie one after another in a single buffer, each count bytes long.
        CopyPlanes(pixels.data(), width, height, planes.data(), planes.data() + count, planes.data() + 2 * count);
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col) {
                const Pixel p = pixels[static_cast<std::size_t>(row * width + col)];
                // Pixels run along rows and planes down columns. In the 8 x 36 image, row 2 and
                // column 3 is pixel 2 * 8 + 3 = 19 but plane byte 3 * 36 + 2 = 110. Sizes with
                // unequal sides show a swap of width and height, which a square hides.
                const std::size_t at = static_cast<std::size_t>(col * height + row);
                ASSERT_EQ(planes[at], Red(p)) << row << ", " << col;
                ASSERT_EQ(planes[count + at], Green(p)) << row << ", " << col;
                ASSERT_EQ(planes[2 * count + at], Blue(p)) << row << ", " << col;
            }
        for (std::size_t i = 3 * count; i < planes.size(); ++i) ASSERT_EQ(planes[i], 0xAB) << "past the end";
    }
}

}  // namespace
}  // namespace stereopair::bindings
