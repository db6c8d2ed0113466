/*
 * Pins down the basic drawing operations pixel by pixel: rectangle coverage, dots, the cleared
 * pair, colour encoding and polygon filling. Most tests paint in one colour, gather the pixels
 * that hold it and compare them with an expected set or span, while rectangle coverage is checked
 * as plain arithmetic without an image. The extreme coordinates in the tables fix how 32-bit
 * wrapping and clipping to the image must behave.
 */
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <utility>

#include "stimulus/painters.h"
#include "support/image_checks.h"

namespace stereopair {
namespace {

using Pixels = std::set<std::pair<int, int>>;

// The scan stays within the image, so expected sets must list just what is left after clipping.
Pixels ColoredPixels(const StimulusImage& image, ColorValue color) {
    Pixels found;
    for (int y = 0; y < kImageSide; ++y)
        for (int x = 0; x < kImageSide; ++x)
            if (image.colorAt(x, y) == color) found.insert({x, y});
    return found;
}

// The far edges are exclusive, so side 3 at (10, 10) gives columns and rows 10 to 12, nine pixels
// in all.
Pixels Square(int left, int top, int side) {
    Pixels square;
    for (int y = top; y < top + side; ++y)
        for (int x = left; x < left + side; ++x) square.insert({x, y});
    return square;
}

// The expected right and bottom are exclusive and lie one short of the larger corner. For (10,
// 20)-(12, 22) that is {10, 20, 11, 21}, the single pixel (10, 20). Corners are put in order
// first, then the result is clipped to the 300-pixel image.
TEST(FilledRectangle, CoversToTwoShortOfTheFarCornerAndClips) {
    struct Case {
        std::int32_t x1, y1, x2, y2;
        PixelRect expected;
    };
    const Case cases[] = {
        {0, 0, 3, 3, {0, 0, 2, 2}},
        {10, 20, 12, 22, {10, 20, 11, 21}},          // one pixel
        {10, 20, 11, 21, {10, 20, 10, 20}},          // adjacent corners: nothing
        {10, 20, 10, 20, {10, 20, 10, 20}},          // equal corners: nothing
        {-5, -5, 3, 3, {0, 0, 2, 2}},                // clipped at the top-left
        {290, 295, 601, 900, {290, 295, 300, 300}},  // clipped at the bottom-right
        {0, 120, 601, 181, {0, 120, 300, 180}},      // the default occluder band
        {5, 5, 2, 2, {2, 2, 4, 4}},                  // reversed: same area as (2, 2)-(5, 5)
        {5, 2, 2, 5, {2, 2, 4, 4}},
        {-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647, {0, 0, 300, 300}},
        {2147483647, 0, 2147483647, 300, {300, 0, 300, 299}},
    };
    for (const Case& c : cases) {
        const PixelRect r = FilledRectCoverage(c.x1, c.y1, c.x2, c.y2, kImageSide);
        // Two empty rectangles count as equal whatever their coordinates, because an empty result
        // may be expressed in many ways.
        const bool bothEmpty = r.empty() && c.expected.empty();
        EXPECT_TRUE(bothEmpty || (r.left == c.expected.left && r.top == c.expected.top &&
                                  r.right == c.expected.right && r.bottom == c.expected.bottom))
            << "(" << c.x1 << ", " << c.y1 << ")-(" << c.x2 << ", " << c.y2 << ") gave " << r.left << "," << r.top
            << "-" << r.right << "," << r.bottom;
    }
}

// The far corner is position + size + 1 in wrapping 32-bit arithmetic, and the rectangle rule then
// drops the last column and row. Size 3 at 10 gives corners 10 and 14, so pixels 10 to 12. Size -3
// gives corners 10 and 8, which are put in order and leave pixel 8 alone.
TEST(PaintDot, PaintsTheSquareWhoseTopLeftIsTheGivenPixel) {
    struct Case {
        std::int32_t x, y, dotSize;
        Pixels expected;
    };
    const Case cases[] = {
        {-1, 5, 2, {{0, 5}, {0, 6}}},
        {10, 10, 1, {{10, 10}}},
        {10, 10, 3, Square(10, 10, 3)},
        {298, 298, 5, Square(298, 298, 2)},
        {10, 10, 0, {}},
        {10, 10, -1, {}},  // both corners coincide
        {10, 10, -2, {}},
        {10, 10, -3, {{8, 8}}},  // reversed corners: the square up and to the left
        {10, 10, -5, Square(6, 6, 3)},
        {0, 0, 2147483647, {}},  // the far corner wraps to -2147483648
        {-2147483647 - 1, 0, 2147483647, {}},
        {-2, -2, 2147483647, Square(0, 0, 300)},
    };
    for (const Case& c : cases) {
        StimulusPair images;
        images.left.setPenStyle(PenStyle::None);
        PaintDot(images.left, c.x, c.y, c.dotSize, 0x0000FF);
        EXPECT_EQ(ColoredPixels(images.left, 0x0000FF), c.expected)
            << "dot " << c.dotSize << " at (" << c.x << ", " << c.y << ")";
    }
}

// The left image is filled with another colour beforehand and the right one is left uncreated, so
// clearing is checked from both starting states.
TEST(ClearStimulus, LeavesWhiteWithABlackFrameAndNoPens) {
    StimulusPair images;
    EXPECT_FALSE(images.left.created());
    images.left.setPenStyle(PenStyle::None);
    images.left.setFillColor(0x123456);
    images.left.rectangle(0, 0, 400, 400);
    ClearStimulus(images);
    for (const StimulusImage* image : {&images.left, &images.right}) {
        EXPECT_TRUE(image->created());
        EXPECT_EQ(image->penStyle(), PenStyle::None);
        for (int y = 0; y < kImageSide; ++y)
            for (int x = 0; x < kImageSide; ++x) {
                // The frame is the outermost ring of pixels, one pixel wide, inside the 300 by 300
                // image.
                const bool frame = x == 0 || y == 0 || x == 299 || y == 299;
                ASSERT_EQ(image->colorAt(x, y), frame ? kBlack : kWhite) << x << ", " << y;
            }
    }
}

// A ColorValue keeps red in its lowest byte, then green, then blue. That is why full red is
// 0x0000FF and full cyan, green plus blue, is 0xFFFF00.
TEST(Colors, EncodingsAndTheStoredByteOrder) {
    EXPECT_EQ(GrayColor(128), 0x808080u);
    EXPECT_EQ(CyanColor(255), 0xFFFF00u);
    EXPECT_EQ(RedColor(255), 0x0000FFu);
    // Stored as the bytes blue, green, red, 0xFF.
    const Pixel p = PixelFromColor(0x00332211);  // red 0x11, green 0x22, blue 0x33
    // Reading the pixel byte by byte checks its layout in memory, which comparing it as an integer
    // would not show.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&p);
    EXPECT_EQ((std::array<std::uint8_t, 4>{bytes[0], bytes[1], bytes[2], bytes[3]}),
              (std::array<std::uint8_t, 4>{0x33, 0x22, 0x11, 0xFF}));
    // Levels outside 0-255 wrap in 32 bits and lose the top byte.
    EXPECT_EQ(ColorFromPixel(PixelFromColor(GrayColor(256))), 0x010100u);
    // -1 times 0x010101 is 0xFEFEFEFF in 32 bits, and dropping the top byte leaves 0xFEFEFF. The
    // largest level gives 0x7FFEFEFF, which ends in the same three bytes.
    EXPECT_EQ(ColorFromPixel(PixelFromColor(GrayColor(-1))), 0xFEFEFFu);
    EXPECT_EQ(ColorFromPixel(PixelFromColor(GrayColor(2147483647))), 0xFEFEFFu);
}

TEST(FillPolygon, CoversPixelsWhoseCentresLieInside) {
    StimulusImage image;
    image.setPenStyle(PenStyle::None);
    image.setFillColor(0x0000FF);
    const std::array<Point, 4> square = {Point{10, 10}, Point{20, 10}, Point{20, 20}, Point{10, 20}};
    image.fillPolygon(square);
    // Columns 10 to 19 have centres 10.5 to 19.5, all between the edges at 10 and 20; the same
    // holds for the rows.
    EXPECT_EQ(ColoredPixels(image, 0x0000FF), Square(10, 10, 10));
}

TEST(FillPolygon, DefaultDiamondRowsAreSymmetricAndEdgeCentresFollowOneRule) {
    StimulusImage image;
    image.setPenStyle(PenStyle::None);
    image.setFillColor(0x0000FF);
    const std::array<Point, 4> diamond = {Point{0, 150}, Point{150, 120}, Point{300, 150}, Point{150, 180}};
    image.fillPolygon(diamond);
    auto rowSpan = [&](int y) {
        // (-1, -1) stands for a row without any painted pixel. The span holds the first and last
        // painted column and does not notice gaps between them.
        std::pair<int, int> span{-1, -1};
        for (int x = 0; x < kImageSide; ++x)
            if (image.colorAt(x, y) == 0x0000FF) {
                if (span.first < 0) span.first = x;
                span.second = x;
            }
        return span;
    };
    // Edge crossings at x.5 fall exactly on pixel centres: the left one is in, the right one out.
    EXPECT_EQ(rowSpan(119), std::make_pair(-1, -1));
    // Row 120 is sampled at y = 120.5, half a pixel below the tip. The sides open by 5 columns per
    // row, so they cross at 147.5 and 152.5, which gives pixels 147 to 151.
    EXPECT_EQ(rowSpan(120), std::make_pair(147, 151));
    EXPECT_EQ(rowSpan(149), std::make_pair(2, 296));
    EXPECT_EQ(rowSpan(150), std::make_pair(2, 296));
    EXPECT_EQ(rowSpan(179), std::make_pair(147, 151));
    EXPECT_EQ(rowSpan(180), std::make_pair(-1, -1));
    // Rows y and 299 - y lie equally far from the middle at 150, so their spans must match.
    for (int y = 120; y < 150; ++y) EXPECT_EQ(rowSpan(y), rowSpan(299 - y)) << "row " << y;
}

}  // namespace
}  // namespace stereopair
