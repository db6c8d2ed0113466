#include <gtest/gtest.h>

#include "stimulus/painters.h"
#include "support/image_checks.h"
#include "support/test_fields.h"

namespace stereopair {
namespace {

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
        {"-2147483648", "2147483646", Range(0, 299)},
        {"120", "2147483647", Range(0, 118)},  // bottom + 1 wraps to -2147483648
        {"2147483647", "-2147483648", Range(0, 299)},  // reversed, spanning every row
    };
    for (const Case& c : cases) {
        TestFields fields;
        fields.set(10, c.top).set(11, c.bottom);
        StimulusPair images = Marked();
        drawOccluder(fields, 0, images);
        EXPECT_EQ(OccludedRows(images.left, kBlack), c.rows) << c.top << " - " << c.bottom;
        EXPECT_TRUE(SamePixels(images.left, images.right));
    }
}

TEST(DrawOccluder, GreyLevelsAndTheLaterColourOnTop) {
    TestFields fields;
    StimulusPair images = Marked();
    fields.set(6, "255");
    drawOccluder(fields, 0, images);
    EXPECT_EQ(images.left.colorAt(10, 150), kWhite);
    fields.set(6, "128");
    drawOccluder(fields, 0, images);
    EXPECT_EQ(images.left.colorAt(10, 150), 0x808080u);
    EXPECT_EQ(images.right.colorAt(299, 179), 0x808080u);
    EXPECT_EQ(images.left.colorAt(10, 119), kMarker);
    EXPECT_EQ(images.left.colorAt(10, 180), kMarker);
    fields.set(6, "257");  // outside 0-255: wraps to a green-blue of 1 over red 1
    drawOccluder(fields, 0, images);
    EXPECT_EQ(images.left.colorAt(10, 150), 0x010101u * 257u & 0xFFFFFFu);
}

TEST(DrawOccluder, DiamondWithDefaults) {
    TestFields fields;
    StimulusPair images = Marked();
    drawOccluder(fields, 1, images);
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

TEST(DrawOccluder, ReadsFieldsInOrderAndPaintsNothingForAnUnselectedShape) {
    struct Case {
        int shape;
        std::vector<int> reads;
        bool painted;
    };
    const Case cases[] = {
        {0, {9, 4, 5, 10, 11, 6, 6}, true},
        {1, {9, 4, 5, 10, 11, 6, 6}, true},
        {-1, {9, 4, 5, 10, 11}, false},
        {2, {9, 4, 5, 10, 11}, false},
    };
    for (const Case& c : cases) {
        TestFields fields;
        StimulusPair images = Marked();
        const StimulusPair before = images;
        drawOccluder(fields, c.shape, images);
        EXPECT_EQ(fields.reads(), c.reads) << "shape " << c.shape;
        EXPECT_EQ(!(images.left == before.left), c.painted) << "shape " << c.shape;
    }
}

}  // namespace
}  // namespace stereopair
