#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "stimulus/painters.h"
#include "support/cpu_time.h"
#include "support/image_checks.h"
#include "support/test_fields.h"

namespace stereopair {
namespace {

using testing::ActionTimeBound;
using testing::CpuSecondsOf;
using testing::SamePixels;
using testing::TestFields;

constexpr ColorValue kMarker = 0x00FF00;  // green: never painted by the occluder below

// Both images filled with a marker colour, so every untouched pixel shows.
StimulusPair Marked() {
    StimulusPair images;
    for (StimulusImage* image : {&images.left, &images.right}) {
        image->setPenStyle(PenStyle::None);
        image->setFillColor(kMarker);
        image->rectangle(0, 0, 302, 302);
    }
    return images;
}

// The rows that hold occluder colour across the whole width; fails if any row is partly covered.
std::vector<int> OccludedRows(const StimulusImage& image, ColorValue color) {
    std::vector<int> rows;
    for (int y = 0; y < kImageSide; ++y) {
        int covered = 0;
        for (int x = 0; x < kImageSide; ++x) covered += image.colorAt(x, y) == color;
        EXPECT_TRUE(covered == 0 || covered == kImageSide) << "row " << y << " partly covered";
        if (covered == kImageSide) rows.push_back(y);
    }
    return rows;
}

std::vector<int> Range(int first, int last) {
    std::vector<int> rows;
    for (int y = first; y <= last; ++y) rows.push_back(y);
    return rows;
}

// Corners (0, top) and (601, bottom + 1), the sum wrapped to 32 bits, taken
// in either order: rows from the smaller to the larger minus 2.
TEST(DrawOccluder, RectangleRows) {
    struct Case {
        const char* top;
        const char* bottom;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {"120", "180", Range(120, 179)},
        {"0", "300", Range(0, 299)},
        {"150", "150", {}},
        {"150", "151", {150}},
        {"-40", "10", Range(0, 9)},
        {"290", "1000", Range(290, 299)},
        {"180", "120", Range(121, 178)},  // reversed: corners (0, 180) and (601, 121)
        {"300", "0", Range(1, 298)},
        {"-5", "-100", {}},
        {"-2147483648", "2147483646", Range(0, 299)},
        {"-2147483648", "2147483647", {}},  // bottom + 1 wraps to the top: both corners equal
        {"-2147483648", "-2147483648", {}},
        {"-2147483648", "150", Range(0, 149)},
        {"120", "2147483647", Range(0, 118)},  // bottom + 1 wraps to -2147483648
        {"150", "-2147483648", Range(0, 148)},  // corners 150 and -2147483647
        {"2147483647", "-2147483648", Range(0, 299)},  // reversed, spanning every row
        {"2147483647", "2147483647", Range(0, 299)},   // bottom + 1 wraps below the top
        {"2147483647", "150", Range(151, 299)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.top) + " - " + c.bottom);
        TestFields fields;
        fields.set(10, c.top).set(11, c.bottom);
        StimulusPair images = Marked();
        const double seconds = CpuSecondsOf([&] { drawOccluder(fields, OccluderShape::Rectangle, images); });
        EXPECT_EQ(OccludedRows(images.left, kBlack), c.rows);
        EXPECT_TRUE(SamePixels(images.left, images.right));
        EXPECT_LT(seconds, ActionTimeBound());
    }
}

// Levels go through v * 0x010101 in 32 bits and only the low three bytes are
// a colour. Each level is painted over the one before.
TEST(DrawOccluder, GreyLevelsAndTheLaterColourOnTop) {
    struct Level {
        const char* text;
        ColorValue colour;
    };
    const Level levels[] = {
        {"255", kWhite},       {"128", 0x808080},  {"0", kBlack},       {"257", 0x020201},
        {"256", 0x010100},     {"-1", 0xFEFEFF},   {"511", 0x0100FF},   {"-256", 0xFEFF00},
        {"1000", 0xEBEBE8},    {"-129", 0x7E7E7F}, {"-2147483648", kBlack}, {"2147483647", 0xFEFEFF},
        {"16777344", 0x808080},  // 0x01000080: the product is 0x01808080
    };
    TestFields fields;
    StimulusPair images = Marked();
    for (const Level& level : levels) {
        SCOPED_TRACE(level.text);
        fields.set(6, level.text);
        drawOccluder(fields, OccluderShape::Rectangle, images);
        EXPECT_EQ(images.left.colorAt(10, 150), level.colour);
        EXPECT_EQ(images.right.colorAt(299, 179), level.colour);
    }
    EXPECT_EQ(images.left.colorAt(10, 119), kMarker);
    EXPECT_EQ(images.left.colorAt(10, 180), kMarker);
}

TEST(DrawOccluder, DiamondWithDefaults) {
    TestFields fields;
    StimulusPair images = Marked();
    drawOccluder(fields, OccluderShape::Diamond, images);
    for (const StimulusImage* image : {&images.left, &images.right}) {
        EXPECT_EQ(image->colorAt(150, 150), kBlack);
        EXPECT_EQ(image->colorAt(150, 120), kBlack);
        EXPECT_EQ(image->colorAt(150, 179), kBlack);
        EXPECT_EQ(image->colorAt(150, 119), kMarker);
        EXPECT_EQ(image->colorAt(150, 180), kMarker);
        EXPECT_EQ(image->colorAt(2, 150), kBlack);
        EXPECT_EQ(image->colorAt(0, 150), kMarker);
        for (auto [x, y] : {std::pair{0, 0}, {299, 0}, {0, 299}, {299, 299}}) EXPECT_EQ(image->colorAt(x, y), kMarker);
    }
    EXPECT_TRUE(SamePixels(images.left, images.right));
}

int PaintedCount(const StimulusImage& image, ColorValue colour) {
    int n = 0;
    for (int y = 0; y < kImageSide; ++y)
        for (int x = 0; x < kImageSide; ++x) n += image.colorAt(x, y) == colour;
    return n;
}

constexpr ColorValue kGrey = 0x4D4D4D;

StimulusImage Diamond(std::int32_t top, std::int32_t bottom) {
    StimulusPair images = Marked();
    const double seconds = CpuSecondsOf([&] {
        drawOccluder(TestFields().set(10, std::to_string(top)).set(11, std::to_string(bottom)).set(6, "77"), OccluderShape::Diamond,
                     images);
    });
    EXPECT_LT(seconds, ActionTimeBound());
    EXPECT_TRUE(SamePixels(images.left, images.right));
    return images.left;
}

TEST(DrawOccluder, DiamondAtTheLimits) {
    constexpr std::int32_t kMin = INT32_MIN, kMax = INT32_MAX;
    // Swapping top and bottom gives the same four corners traversed the other
    // way round, which fills the same pixels.
    const std::pair<std::int32_t, std::int32_t> pairs[] = {
        {120, 180}, {kMin, kMax}, {kMin, 150}, {-1000, kMax}, {kMax, kMax - 1}};
    for (const auto& [top, bottom] : pairs) {
        SCOPED_TRACE(std::to_string(top) + ", " + std::to_string(bottom));
        EXPECT_TRUE(SamePixels(Diamond(top, bottom), Diamond(bottom, top)));
    }
    // From 2^31 above to 2^31 below, the sides are vertical to a
    // hundred-thousandth of a pixel: the whole image.
    EXPECT_EQ(PaintedCount(Diamond(kMin, kMax), kGrey), kPixelCount);
    // Top and bottom at one point: each side is crossed twice, even-odd leaves nothing.
    EXPECT_EQ(PaintedCount(Diamond(kMax, kMax), kGrey), 0);
    EXPECT_EQ(PaintedCount(Diamond(kMin, kMin), kGrey), 0);
    // The upper half only: rows 0 ... 149, the centre column included.
    const StimulusImage upper = Diamond(kMin, 150);
    EXPECT_EQ(upper.colorAt(150, 0), kGrey);
    EXPECT_EQ(upper.colorAt(150, 149), kGrey);
    EXPECT_EQ(upper.colorAt(150, 150), kMarker);
}

// A shape outside the group (nothing selected) reads the position fields and
// paints nothing; the grey level is then not read at all.
TEST(DrawOccluder, PaintsNothingForAShapeOutsideTheGroup) {
    for (const int shape : {-1, 2, INT_MIN, INT_MAX}) {
        TestFields fields;
        StimulusPair images = Marked();
        const StimulusPair before = images;
        drawOccluder(fields, static_cast<OccluderShape>(shape), images);
        EXPECT_EQ(fields.reads(), (std::vector<int>{9, 4, 5, 10, 11})) << "shape " << shape;
        EXPECT_TRUE(images.left == before.left && images.right == before.right) << "shape " << shape;
    }
}

}  // namespace
}  // namespace stereopair
