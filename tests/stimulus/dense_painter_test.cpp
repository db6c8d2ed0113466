#include <gtest/gtest.h>

#include "stimulus/painters.h"
#include "support/cpu_time.h"
#include "support/image_checks.h"
#include "support/reference_painters.h"
#include "support/test_fields.h"

namespace stereopair {
namespace {

using testing::Box;
using testing::ActionTimeBound;
using testing::BoxOf;
using testing::CpuSecondsOf;
using testing::DrawsBetween;
using testing::SamePixels;
using testing::TestFields;

constexpr ColorValue kCyan = 0xFFFF00;
constexpr ColorValue kRed = 0x0000FF;

// A state whose next two draws are 0 then 1: the first cell's background
// black, its square cell cyan.
RandomState BlackThenCyan() {
    for (RandomState random{0};; ++random.value) {
        RandomState probe = random;
        if (RandomBelow(probe, 2) == 0 && RandomBelow(probe, 2) == 1) return random;
    }
}

TEST(DrawJulesz, StartUpPairPixels) {
    TestFields fields;
    StimulusPair images;
    RandomState random;
    drawJulesz(fields, images, random, stereopair::testing::Scratch());
    struct Probe {
        int x, y;
        ColorValue left, right;
    };
    const Probe probes[] = {
        {0, 0, kBlack, kBlack},   {6, 0, kWhite, kWhite}, {0, 6, kBlack, kBlack},
        {100, 100, kCyan, kRed},  {200, 100, kBlack, kCyan}, {202, 100, kRed, kBlack},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(images.left.colorAt(p.x, p.y), p.left) << "left (" << p.x << ", " << p.y << ")";
        EXPECT_EQ(images.right.colorAt(p.x, p.y), p.right) << "right (" << p.x << ", " << p.y << ")";
    }
    EXPECT_EQ(DrawsBetween(RandomState{}, random), 45602);
    EXPECT_EQ(RandomBelow(random, 16), 2u);
    EXPECT_EQ(images.left.penStyle(), PenStyle::None);
    EXPECT_EQ(images.right.penStyle(), PenStyle::None);
}

TEST(DrawJulesz, WorkedExampleRegionAndFlankExtents) {
    TestFields fields;
    StimulusPair images;
    RandomState random;
    drawJulesz(fields, images, random, stereopair::testing::Scratch());
    EXPECT_EQ(BoxOf(images.left, kCyan), (Box{98, 100, 199, 201}));
    EXPECT_EQ(BoxOf(images.left, kRed), (Box{200, 100, 203, 201}));
    EXPECT_EQ(BoxOf(images.right, kRed), (Box{98, 100, 101, 201}));
    EXPECT_EQ(BoxOf(images.right, kCyan), (Box{102, 100, 203, 201}));
}

// The square's cell range fixes where cyan can appear (disparity 0, no shift).
TEST(DrawJulesz, RegionCellsFollowTheCellCountTable) {
    struct Row {
        int dotSize, regionLow, regionHigh;
        std::uint32_t state;  // one whose edge cells of the square are not all black
    };
    const Row table[] = {{1, 100, 200, 0}, {2, 50, 100, 0}, {3, 33, 67, 0}, {4, 25, 50, 0}, {8, 13, 25, 0}, {24, 4, 8, 7}};
    for (const Row& row : table) {
        TestFields fields;
        fields.set(13, "0").set(14, std::to_string(row.dotSize));
        StimulusPair images;
        RandomState random{row.state};
        drawJulesz(fields, images, random, stereopair::testing::Scratch());
        const int d = row.dotSize;
        const Box square{row.regionLow * d, row.regionLow * d, std::min((row.regionHigh + 1) * d, 300) - 1,
                         std::min((row.regionHigh + 1) * d, 300) - 1};
        EXPECT_EQ(BoxOf(images.left, kCyan), square) << "dot size " << d;
        EXPECT_EQ(BoxOf(images.right, kCyan), square) << "dot size " << d;
    }
}

// A negative cell count (dot sizes -1 ... -599) draws nothing and is no
// error: the pair is left cleared.
TEST(DrawJulesz, DrawCountFollowsCellCount) {
    struct Row {
        int dotSize;
        long draws;
    };
    const Row table[] = {{1, 2L * 301 * 301}, {2, 2L * 151 * 151}, {3, 2L * 101 * 101}, {4, 2L * 76 * 76},
                         {8, 2L * 39 * 39},   {24, 2L * 13 * 13},   {40, 2L * 9 * 9},    {120, 2L * 3 * 3},
                         {200, 2L * 3 * 3},   {201, 2L * 2 * 2},    {599, 2L * 2 * 2},   {600, 2},
                         {2147483647, 2},     {2147483646, 2},      {2147483644, 2},     {-1, 0},
                         {-300, 0},           {-599, 0},            {-600, 2},           {-2147483647 - 1, 2}};
    StimulusPair cleared;
    ClearStimulus(cleared);
    for (const Row& row : table) {
        TestFields fields;
        fields.set(14, std::to_string(row.dotSize));
        StimulusPair images;
        RandomState random;
        drawJulesz(fields, images, random, stereopair::testing::Scratch());
        EXPECT_EQ(DrawsBetween(RandomState{}, random), row.draws) << "dot size " << row.dotSize;
        if (row.draws == 0) {
            EXPECT_TRUE(SamePixels(images.left, cleared.left)) << "dot size " << row.dotSize;
            EXPECT_TRUE(SamePixels(images.right, cleared.right)) << "dot size " << row.dotSize;
        }
    }
}

// The painter's row-by-row shortcuts must give exactly what one PaintDot per
// cell gives, including clipping, large shifts and the 32-bit corner sums,
// and no value may make the painter slow.
TEST(DrawJulesz, EqualsTheCellByCellReplay) {
    const int dotSizes[] = {1, 2, 3, 5, 7, 8, 24, 40, 120, 200, 201, 299, 599, 600, 1000, 2147483647, 2147483646,
                            2147483644, -1, -599, -600, -601, -5000, -2147483647 - 1};
    const int disparities[] = {4, 0, -5, 3, -7, 601, -600, -1000, 2147483647, 2147483646, -2147483647,
                               -2147483647 - 1};
    // Cell (0, 0) black with a cyan square cell: even a one-cell pair shows where the square lands.
    const RandomState start = BlackThenCyan();
    for (int dotSize : dotSizes)
        for (int disparity : disparities) {
            TestFields fields;
            fields.set(13, std::to_string(disparity)).set(14, std::to_string(dotSize));
            StimulusPair actual, expected;
            RandomState actualRandom = start, expectedRandom = start;
            const double seconds =
                CpuSecondsOf([&] { drawJulesz(fields, actual, actualRandom, stereopair::testing::Scratch()); });
            testing::ReferenceJulesz(static_cast<std::int32_t>(RoundHalfEven(disparity, 2)), dotSize, expected,
                                     expectedRandom);
            SCOPED_TRACE("dot size " + std::to_string(dotSize) + ", disparity " + std::to_string(disparity));
            EXPECT_TRUE(SamePixels(actual.left, expected.left));
            EXPECT_TRUE(SamePixels(actual.right, expected.right));
            EXPECT_EQ(actualRandom.value, expectedRandom.value);
            EXPECT_LT(seconds, ActionTimeBound());
        }
}

// Worked by hand, one cell. Dot size 2^31 - 2: the far corner of a dot at x
// is x + 2^31 - 1. The right square at x 2 ends at 2 + 2^31 - 1, which wraps
// to -2^31 + 1, so it spans -2^31 + 1 ... 0: column 0 alone. With disparity
// -2^31 the left square sits at 2^30 and its far corner wraps to -2^30 - 1:
// every column.
TEST(DrawJulesz, CornerSumsWrapTo32Bits) {
    const ColorValue cyan = CyanColor(255);
    StimulusPair images;
    RandomState random = BlackThenCyan();
    drawJulesz(TestFields().set(14, "2147483646").set(13, "4"), images, random, stereopair::testing::Scratch());
    EXPECT_EQ(images.left.colorAt(299, 299), cyan);
    EXPECT_EQ(images.right.colorAt(0, 150), cyan);
    EXPECT_EQ(images.right.colorAt(1, 150), kBlack);
    EXPECT_EQ(images.right.colorAt(299, 150), kBlack);

    random = BlackThenCyan();
    drawJulesz(TestFields().set(14, "2147483646").set(13, "-2147483648"), images, random,
               stereopair::testing::Scratch());
    for (int x : {0, 1, 299}) {
        EXPECT_EQ(images.left.colorAt(x, 299), cyan);
        EXPECT_EQ(images.right.colorAt(x, 0), cyan);
    }
}

TEST(DrawJulesz, DisparitiesWithTheSameRoundedHalfGiveTheSamePair) {
    for (const auto& group : {std::vector<const char*>{"3", "4", "5"}, std::vector<const char*>{"-1", "0", "1"}}) {
        StimulusPair first;
        for (const char* disparity : group) {
            TestFields fields;
            fields.set(13, disparity);
            StimulusPair images;
            RandomState random;
            drawJulesz(fields, images, random, stereopair::testing::Scratch());
            if (disparity == group.front()) {
                first = images;
                continue;
            }
            EXPECT_TRUE(SamePixels(images.left, first.left)) << disparity;
            EXPECT_TRUE(SamePixels(images.right, first.right)) << disparity;
        }
    }
}

// The painting state a copy of the pair carries: the clear's (pen none and
// black, fill white) wherever the cells cover the images, whose pixels are
// then all painted without a clear; the square's colour as the fill where one
// cell is painted with PaintDot.
TEST(DrawJulesz, LeavesThePaintingStateOfTheClear) {
    const StimulusImage::PaintingState cleared{.created = true, .penStyle = PenStyle::None, .penColor = kBlack,
                                               .fillColor = kWhite};
    for (const char* dotSize : {"1", "2", "3", "8", "599", "-5", "-300"}) {
        StimulusPair images;
        images.left.setFillColor(kCyan);
        images.right.setPenColor(kRed);
        RandomState random;
        drawJulesz(TestFields().set(14, dotSize), images, random, stereopair::testing::Scratch());
        EXPECT_EQ(images.left.paintingState(), cleared) << "dot size " << dotSize;
        EXPECT_EQ(images.right.paintingState(), cleared) << "dot size " << dotSize;
    }
    StimulusPair images;
    RandomState random = BlackThenCyan();
    drawJulesz(TestFields().set(14, "600"), images, random, stereopair::testing::Scratch());
    EXPECT_EQ(images.left.paintingState(), (StimulusImage::PaintingState{true, PenStyle::None, kBlack, kCyan}));
    EXPECT_EQ(images.right.paintingState(), (StimulusImage::PaintingState{true, PenStyle::None, kBlack, kCyan}));
}

TEST(DrawJulesz, HugeDotCoversTheImageFromTheOrigin) {
    TestFields fields;
    fields.set(14, "600");
    StimulusPair images;
    RandomState random;
    drawJulesz(fields, images, random, stereopair::testing::Scratch());
    RandomState replay;
    const ColorValue background = RandomBelow(replay, 2) ? kWhite : kBlack;
    const ColorValue square = RandomBelow(replay, 2) ? kCyan : kBlack;
    // Disparity 4: the square moves 2 pixels left in the left image and right in the right one.
    EXPECT_EQ(images.left.colorAt(299, 150), square);
    EXPECT_EQ(images.right.colorAt(1, 150), background);
    EXPECT_EQ(images.right.colorAt(2, 150), square);
}

}  // namespace
}  // namespace stereopair
