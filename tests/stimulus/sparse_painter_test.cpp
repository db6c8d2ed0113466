#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "stimulus/painters.h"
#include "support/cpu_time.h"
#include "support/image_checks.h"
#include "support/reference_painters.h"
#include "support/test_fields.h"

namespace stereopair {
namespace {

using testing::ActionTimeBound;
using testing::CpuSecondsOf;
using testing::DrawsBetween;
using testing::SamePixels;
using testing::StateForCodeAt;
using testing::TestFields;

StimulusPair Sparse(TestFields& fields, int stimulusType, RandomState& random) {
    StimulusPair images;
    drawSparse(fields, static_cast<StimulusType>(stimulusType), images, random, stereopair::testing::Scratch());
    return images;
}

bool BlackBlock(const StimulusImage& image, int left, int top, int side) {
    for (int y = top; y < top + side; ++y)
        for (int x = left; x < left + side; ++x)
            if (image.colorAt(x, y) != kBlack) return false;
    return true;
}

// The painter's coverage counts must give exactly what one PaintDot per dot
// gives, at any dot size, disparity and selection, and no value may make the
// painter slow.
TEST(DrawSparse, EqualsTheDotByDotReplay) {
    struct Case {
        int stimulusType, dotSize, disparity;
    };
    std::vector<Case> cases;
    // Small and large dots are painted by different methods: sizes on both sides of the change.
    const int dotSizes[] = {2, 1, 0, 3, 4, 7, 10, 11, 2147483647, -1, -2, -3, -7, -2147483647 - 1};
    const int disparities[] = {4, 0, -5, 101, -2147483647 - 1, 2147483647};
    for (int stimulusType : {0, 1})
        for (int dotSize : dotSizes)
            for (int disparity : disparities) cases.push_back({stimulusType, dotSize, disparity});
    // Shifts that carry band columns across the image edges (203) and wholly off them (300).
    for (int dotSize : {1, 2, 4, 10, 11})
        for (int disparity : {203, 300}) cases.push_back({1, dotSize, disparity});
    // Dots wider than the image: the replay fills every one of them in full, so only a few.
    for (int dotSize : {150, 299, 5000}) {
        cases.push_back({0, dotSize, 4});
        cases.push_back({1, dotSize, -2147483647 - 1});
    }
    for (const Case& c : {Case{0, -599, 4}, Case{1, -600, 4}, Case{1, 300, -300}, Case{1, 2147483646, 2147483647},
                          Case{0, 2, -2147483647}, Case{1, -3, 5}})
        cases.push_back(c);
    // Every other selection, the window's last item and those it never makes,
    // shifts both layers as "capture (sparse)" does.
    for (int stimulusType : {2, -1, 3, 1000, INT_MIN, INT_MAX})
        for (const auto& [dotSize, disparity] : {std::pair{2, 4}, {-3, 101}, {7, -2147483647 - 1}})
            cases.push_back({stimulusType, dotSize, disparity});
    for (const Case& c : cases) {
        TestFields fields;
        fields.set(13, std::to_string(c.disparity)).set(14, std::to_string(c.dotSize));
        RandomState actualRandom{777}, expectedRandom{777};
        StimulusPair actual;
        const double seconds = CpuSecondsOf([&] { actual = Sparse(fields, c.stimulusType, actualRandom); });
        StimulusPair expected;
        testing::ReferenceSparse(static_cast<std::int32_t>(RoundHalfEven(c.disparity, 2)), c.dotSize, c.stimulusType,
                                 expected, expectedRandom);
        SCOPED_TRACE("type " + std::to_string(c.stimulusType) + ", dot size " + std::to_string(c.dotSize) +
                     ", disparity " + std::to_string(c.disparity));
        ASSERT_TRUE(SamePixels(actual.left, expected.left));
        ASSERT_TRUE(SamePixels(actual.right, expected.right));
        EXPECT_EQ(actualRandom.value, expectedRandom.value);
        EXPECT_LT(seconds, ActionTimeBound());
    }
}

TEST(DrawSparse, MakesElevenThousandFiveHundredFiftyTwoDraws) {
    for (const char* dotSize : {"2", "0", "-4"}) {
        TestFields fields;
        fields.set(14, dotSize);
        RandomState random;
        Sparse(fields, 0, random);
        EXPECT_EQ(DrawsBetween(RandomState{}, random), 11552) << "dot size " << dotSize;
    }
}

// A first-layer dot with code 13 at cell (30, 10) lies at offset (1, 3), shifted by 2.
TEST(DrawSparse, WorkedExampleFirstLayer) {
    TestFields fields;
    RandomState random = StateForCodeAt(30 * 76 + 10, 13);
    const StimulusPair images = Sparse(fields, 0, random);
    EXPECT_TRUE(BlackBlock(images.left, 119, 43, 2));
    EXPECT_TRUE(BlackBlock(images.right, 123, 43, 2));
}

// The second layer sits 2 pixels up and left; "phantom (sparse)" does not shift it.
TEST(DrawSparse, WorkedExampleSecondLayer) {
    struct Case {
        int stimulusType, leftX, rightX;
    };
    for (const Case& c : {Case{0, 119, 119}, Case{1, 117, 121}}) {
        TestFields fields;
        RandomState random = StateForCodeAt(76 * 76 + 30 * 76 + 10, 13);
        const StimulusPair images = Sparse(fields, c.stimulusType, random);
        EXPECT_TRUE(BlackBlock(images.left, c.leftX, 41, 2)) << "type " << c.stimulusType;
        EXPECT_TRUE(BlackBlock(images.right, c.rightX, 41, 2)) << "type " << c.stimulusType;
    }
}

TEST(DrawSparse, FrameStaysBlackAndZeroDotSizePaintsOnlyTheFrame) {
    TestFields fields;
    fields.set(14, "0");
    RandomState random;
    const StimulusPair images = Sparse(fields, 1, random);
    StimulusPair cleared;
    ClearStimulus(cleared);
    EXPECT_TRUE(SamePixels(images.left, cleared.left));
    EXPECT_TRUE(SamePixels(images.right, cleared.right));

    TestFields defaults;
    const StimulusPair dotted = Sparse(defaults, 1, random);
    for (int i = 0; i < kImageSide; ++i)
        for (const StimulusImage* image : {&dotted.left, &dotted.right}) {
            ASSERT_EQ(image->colorAt(i, 0), kBlack);
            ASSERT_EQ(image->colorAt(i, 299), kBlack);
            ASSERT_EQ(image->colorAt(0, i), kBlack);
            ASSERT_EQ(image->colorAt(299, i), kBlack);
        }
}

// The painter clears its rows itself; the state it leaves is the clear's
// with the fill black, by either method of painting the dots.
TEST(DrawSparse, LeavesThePenNoneAndTheFillBlack) {
    for (const char* dotSize : {"2", "0", "11", "-4"}) {
        TestFields fields;
        fields.set(14, dotSize);
        RandomState random;
        StimulusPair images;
        images.left.setPenColor(0x123456);
        drawSparse(fields, StimulusType::CaptureSparse, images, random, stereopair::testing::Scratch());
        for (const StimulusImage* image : {&images.left, &images.right})
            EXPECT_EQ(image->paintingState(), (StimulusImage::PaintingState{true, PenStyle::None, kBlack, kBlack}))
                << "dot size " << dotSize;
    }
}

TEST(DrawSparse, ZeroHalfDisparityGivesIdenticalImages) {
    for (const char* disparity : {"-1", "0", "1"})
        for (int stimulusType : {0, 1, 2}) {
            TestFields fields;
            fields.set(13, disparity);
            RandomState random;
            const StimulusPair images = Sparse(fields, stimulusType, random);
            EXPECT_TRUE(SamePixels(images.left, images.right)) << disparity << ", type " << stimulusType;
        }
}

TEST(DrawSparse, NegativeDisparityMovesTheBandTheOtherWay) {
    TestFields plus, minus;
    plus.set(13, "4");
    minus.set(13, "-5");  // -2.5 rounds to -2
    RandomState a, b;
    const StimulusPair right = Sparse(plus, 1, a);
    const StimulusPair left = Sparse(minus, 1, b);
    EXPECT_TRUE(SamePixels(right.left, left.right));
    EXPECT_TRUE(SamePixels(right.right, left.left));
}

}  // namespace
}  // namespace stereopair
