// Integer fields at and beyond the sensible range: dot sizes, disparities,
// occluder rows at the 32-bit limits and reversed, grey levels outside 0-255,
// radio selections the window never makes. No crash, no undefined behaviour
// (the sanitizer build runs these), bounded time, and the documented result:
// corner sums wrap to signed 32 bits, reversed corners are normalised, a
// colour's top byte is ignored.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "export/bmp_encoder.h"
#include "hostile_support.h"
#include "stimulus/errors.h"

namespace stereopair::hostile {
namespace {

constexpr std::int32_t kMin = INT32_MIN;
constexpr std::int32_t kMax = INT32_MAX;

std::int32_t Wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// Whether the dot PaintDot puts at (x, y) with side `size` covers pixel
// (px, py), worked out here from the rule itself: corners (x, y) and
// (x + size + 1, y + size + 1) summed in 32 bits, taken in either order,
// filled from the smaller coordinate to the larger one minus 2.
bool DotCovers(std::int32_t x, std::int32_t y, std::int32_t size, int px, int py) {
    const std::int32_t far = Wrap(std::int64_t{size} + 1);
    const std::int64_t x2 = Wrap(std::int64_t{x} + far);
    const std::int64_t y2 = Wrap(std::int64_t{y} + far);
    return std::min<std::int64_t>(x, x2) <= px && px <= std::max<std::int64_t>(x, x2) - 2 &&
           std::min<std::int64_t>(y, y2) <= py && py <= std::max<std::int64_t>(y, y2) - 2;
}

// The sparse pair at the probe pixels, straight from the rules: the frame,
// then every dot of both layers, black on white.
struct SparseOracle {
    struct Dot {
        std::int32_t x, y;
    };
    std::vector<Dot> left, right;
    std::int32_t size;

    SparseOracle(RandomState random, std::int32_t halfDisparity, std::int32_t dotSize, int stimulusType)
        : size(dotSize) {
        for (int layer = 0; layer < 2; ++layer) {
            std::vector<int> codes;
            for (int k = 0; k < 76 * 76; ++k) codes.push_back(static_cast<int>(RandomBelow(random, 16)));
            const int offset = layer == 0 ? 0 : -2;
            const int bandLast = layer == 0 ? 49 : 50;
            const std::int32_t shift = (layer == 1 && stimulusType == 0) ? 0 : halfDisparity;
            for (int i = 0; i < 76; ++i)
                for (int j = 0; j < 76; ++j) {
                    const int code = codes[static_cast<std::size_t>(i * 76 + j)];
                    const std::int64_t s = (i >= 25 && i <= bandLast) ? shift : 0;
                    const std::int64_t x = 4 * i + code % 4 + offset;
                    const std::int32_t y = 4 * j + code / 4 + offset;
                    left.push_back({Wrap(x - s), y});
                    right.push_back({Wrap(x + s), y});
                }
        }
    }

    ColorValue at(bool leftImage, int px, int py) const {
        if (px == 0 || py == 0 || px == 299 || py == 299) return kBlack;
        for (const Dot& d : leftImage ? left : right)
            if (DotCovers(d.x, d.y, size, px, py)) return kBlack;
        return kWhite;
    }
};

std::vector<int> ProbeCoordinates() {
    std::vector<int> v = {0, 1, 2, 3, 4, 5, 97, 98, 99, 100, 101, 102, 150, 198, 199, 200, 201, 202, 203, 296, 297, 298, 299};
    for (int c = 11; c < 299; c += 23) v.push_back(c);
    return v;
}

struct SparseCase {
    std::int32_t dotSize;
    std::int32_t disparity;
    int stimulusType;
};

TEST(HostileValues, SparseAtExtremeDotSizesAndDisparities) {
    const SparseCase cases[] = {
        {kMax, 4, 1}, {kMin, 4, 1}, {-1, 4, 1}, {-599, 4, 0}, {-600, 4, 1}, {0, 4, 1},
        {2, kMax, 1}, {2, -kMax, 0}, {2, kMin, 1}, {kMax, kMin, 1}, {kMax - 1, kMax, 1}, {kMin, kMax, 0},
        {300, -300, 1}, {-3, 5, 1},
    };
    const std::vector<int> probes = ProbeCoordinates();
    for (const SparseCase& c : cases) {
        SCOPED_TRACE("DotSize " + std::to_string(c.dotSize) + ", disparity " + std::to_string(c.disparity));
        Fields fields;
        fields.set(14, std::to_string(c.dotSize)).set(13, std::to_string(c.disparity));
        StimulusPair images;
        RandomState random{0xC0FFEEu};
        const RandomState before = random;
        const double seconds = CpuSecondsOf([&] { drawSparse(fields, c.stimulusType, images, random, stereopair::testing::Scratch()); });
        EXPECT_LT(seconds, ActionTimeBound());
        EXPECT_EQ(DrawsBetween(before, random), 11552);

        // Disparity / 2 with the even neighbour on a tie, in 64 bits.
        const std::int64_t d = c.disparity;
        std::int64_t half = d / 2;
        if (d % 2 != 0 && half % 2 != 0) half += d > 0 ? 1 : -1;
        const SparseOracle oracle(before, static_cast<std::int32_t>(half), c.dotSize, c.stimulusType);
        int mismatches = 0;
        for (int py : probes)
            for (int px : probes)
                for (bool leftImage : {true, false}) {
                    const StimulusImage& image = leftImage ? images.left : images.right;
                    if (image.colorAt(px, py) != oracle.at(leftImage, px, py) && ++mismatches <= 3)
                        ADD_FAILURE() << (leftImage ? "left" : "right") << " pixel (" << px << ", " << py << ")";
                }
        EXPECT_EQ(mismatches, 0);
    }
}

// The dense painter where CellCount is negative or 0, or the dot size 0.
struct DenseSizeCase {
    std::int32_t dotSize;
    std::int32_t disparity;
    bool divisionError;
    long draws;
};

// With CellCount 0 the pair is cell (0, 0): the background dot at the origin
// in both images, then the square's dot at -HalfDisparity (left) and
// +HalfDisparity (right); any other outcome leaves both images cleared.
TEST(HostileValues, DenseAtExtremeDotSizes) {
    const DenseSizeCase cases[] = {
        {0, 4, true, 0},         {-1, 4, false, 0},     {-599, 4, false, 0},   {-600, 4, false, 2},
        {-600, -600, false, 2},  {kMin, 4, false, 2},   {kMax, 4, false, 2},   {kMax - 1, 4, false, 2},
        {600, 4, false, 2},      {kMax - 1, kMin, false, 2}, {kMax, kMax, false, 2}, {kMin, kMin, false, 2},
        {kMax - 3, -7, false, 2},
    };
    const std::vector<int> probes = ProbeCoordinates();
    for (const DenseSizeCase& c : cases) {
        SCOPED_TRACE("DotSize " + std::to_string(c.dotSize) + ", disparity " + std::to_string(c.disparity));
        Fields fields;
        fields.set(14, std::to_string(c.dotSize)).set(13, std::to_string(c.disparity));
        StimulusPair images;
        RandomState other{5};
        drawSparse(Fields(), 1, images, other, stereopair::testing::Scratch());
        // A state whose next two draws are 0 then 1: black background, cyan square.
        RandomState random{0};
        for (;; ++random.value) {
            RandomState probe = random;
            if (RandomBelow(probe, 2) == 0 && RandomBelow(probe, 2) == 1) break;
        }
        const RandomState before = random;
        std::string message;
        const double seconds = CpuSecondsOf([&] {
            try {
                drawJulesz(fields, images, random, stereopair::testing::Scratch());
            } catch (const ActionError& e) {
                message = e.message();
            }
        });
        EXPECT_LT(seconds, ActionTimeBound());
        EXPECT_EQ(message, c.divisionError ? "0 による浮動小数点数除算" : "");
        EXPECT_EQ(DrawsBetween(before, random), c.draws);

        const std::int64_t d = c.disparity;
        std::int64_t half = d / 2;
        if (d % 2 != 0 && half % 2 != 0) half += d > 0 ? 1 : -1;
        const StimulusPair cleared = ClearedPair();
        int mismatches = 0;
        for (int y : probes)
            for (int x : probes)
                for (const bool left : {true, false}) {
                    ColorValue expected = (left ? cleared.left : cleared.right).colorAt(x, y);
                    if (c.draws == 2) {
                        if (DotCovers(0, 0, c.dotSize, x, y)) expected = kBlack;
                        if (DotCovers(Wrap(left ? -half : half), 0, c.dotSize, x, y)) expected = CyanColor(255);
                    }
                    if ((left ? images.left : images.right).colorAt(x, y) != expected && ++mismatches <= 3)
                        ADD_FAILURE() << (left ? "left" : "right") << " pixel (" << x << ", " << y << ")";
                }
        EXPECT_EQ(mismatches, 0);
    }
}

// Worked by hand. DotSize kMax - 1: the far corner of a dot at x is
// x + kMax. Right square at x 2: 2 + kMax wraps to kMin + 1, so it spans
// kMin + 1 ... 0, column 0 alone. With disparity kMin the left square sits
// at 2^30 and its far corner wraps to -2^30 - 1: every column.
TEST(HostileValues, DenseCornerSumsWrapTo32Bits) {
    RandomState random{0};
    for (;; ++random.value) {
        RandomState probe = random;
        if (RandomBelow(probe, 2) == 0 && RandomBelow(probe, 2) == 1) break;
    }
    const ColorValue cyan = CyanColor(255);
    StimulusPair images;
    RandomState r1 = random;
    drawJulesz(Fields().set(14, std::to_string(kMax - 1)).set(13, "4"), images, r1, stereopair::testing::Scratch());
    EXPECT_EQ(images.left.colorAt(299, 299), cyan);
    EXPECT_EQ(images.right.colorAt(0, 150), cyan);
    EXPECT_EQ(images.right.colorAt(1, 150), kBlack);
    EXPECT_EQ(images.right.colorAt(299, 150), kBlack);

    RandomState r2 = random;
    drawJulesz(Fields().set(14, std::to_string(kMax - 1)).set(13, std::to_string(kMin)), images, r2, stereopair::testing::Scratch());
    for (int x : {0, 1, 299}) {
        EXPECT_EQ(images.left.colorAt(x, 299), cyan);
        EXPECT_EQ(images.right.colorAt(x, 0), cyan);
    }
}

// A shift of a thousand pixels or more moves the square and its flanks off
// the image, so what remains is the shared background, whatever the sign.
TEST(HostileValues, DenseAtExtremeDisparities) {
    for (const std::int32_t dotSize : {1, 2, 599}) {
        StimulusPair reference;
        RandomState referenceRandom{777};
        drawJulesz(Fields().set(14, std::to_string(dotSize)).set(13, "2000"), reference, referenceRandom, stereopair::testing::Scratch());
        EXPECT_TRUE(SamePixels(reference.left, reference.right));
        for (const std::int32_t disparity : {kMax, -kMax, kMin, kMax - 1}) {
            SCOPED_TRACE("DotSize " + std::to_string(dotSize) + ", disparity " + std::to_string(disparity));
            StimulusPair images;
            RandomState random{777};
            const double seconds = CpuSecondsOf([&] {
                drawJulesz(Fields().set(14, std::to_string(dotSize)).set(13, std::to_string(disparity)), images, random, stereopair::testing::Scratch());
            });
            EXPECT_LT(seconds, ActionTimeBound());
            EXPECT_EQ(random.value, referenceRandom.value);
            EXPECT_TRUE(SamePixels(images.left, reference.left));
            EXPECT_TRUE(SamePixels(images.right, reference.right));
        }
    }
}

// Rows painted by the rectangle occluder: corners (0, top) and
// (601, bottom + 1) with the sum wrapped, rows min ... max - 2.
struct RowsCase {
    std::int32_t top, bottom;
    int firstRow, endRow;  // painted rows firstRow <= y < endRow
};

TEST(HostileValues, RectangleOccluderRowsAtTheLimitsAndReversed) {
    const RowsCase cases[] = {
        {120, 180, 120, 180},
        {180, 120, 121, 179},      // reversed: rows 121 ... 178
        {300, 0, 1, 299},
        {-5, -100, 0, 0},
        {kMin, kMax, 0, 0},        // bottom + 1 wraps to kMin: both corners equal
        {kMin, kMax - 1, 0, 300},
        {kMax, kMin, 0, 300},
        {kMax, kMax, 0, 300},      // bottom + 1 wraps below the top
        {kMin, kMin, 0, 0},
        {kMin, 150, 0, 150},
        {150, kMin, 0, 149},       // corners 150 and kMin + 1: rows up to 148
        {kMax, 150, 151, 300},
    };
    const ColorValue grey = GrayColor(77);
    for (const RowsCase& c : cases) {
        SCOPED_TRACE("top " + std::to_string(c.top) + ", bottom " + std::to_string(c.bottom));
        StimulusPair images;
        RandomState random;
        drawJulesz(Fields(), images, random, stereopair::testing::Scratch());
        const StimulusPair before = images;
        Fields fields;
        fields.set(10, std::to_string(c.top)).set(11, std::to_string(c.bottom)).set(6, "77");
        const double seconds = CpuSecondsOf([&] { drawOccluder(fields, 0, images); });
        EXPECT_LT(seconds, ActionTimeBound());
        for (int y = 0; y < kImageSide; ++y) {
            const bool painted = y >= c.firstRow && y < c.endRow;
            for (int x : {0, 150, 299}) {
                EXPECT_EQ(images.left.colorAt(x, y), painted ? grey : before.left.colorAt(x, y)) << x << ", " << y;
                EXPECT_EQ(images.right.colorAt(x, y), painted ? grey : before.right.colorAt(x, y)) << x << ", " << y;
            }
        }
    }
}

int PaintedCount(const StimulusImage& image, ColorValue colour) {
    int n = 0;
    for (int y = 0; y < kImageSide; ++y)
        for (int x = 0; x < kImageSide; ++x) n += image.colorAt(x, y) == colour;
    return n;
}

StimulusImage Diamond(std::int32_t top, std::int32_t bottom) {
    StimulusPair images;
    ClearStimulus(images);
    const double seconds = CpuSecondsOf([&] {
        drawOccluder(Fields().set(10, std::to_string(top)).set(11, std::to_string(bottom)).set(6, "77"), 1, images);
    });
    EXPECT_LT(seconds, ActionTimeBound());
    EXPECT_TRUE(SamePixels(images.left, images.right));
    return images.left;
}

// Swapping top and bottom gives the same four corners traversed the other
// way round, which fills the same pixels.
TEST(HostileValues, DiamondOccluderAtTheLimits) {
    const ColorValue grey = GrayColor(77);
    const std::pair<std::int32_t, std::int32_t> pairs[] = {{120, 180}, {kMin, kMax}, {kMin, 150}, {-1000, kMax}, {kMax, kMax - 1}};
    for (const auto& [top, bottom] : pairs) {
        SCOPED_TRACE(std::to_string(top) + ", " + std::to_string(bottom));
        EXPECT_TRUE(SamePixels(Diamond(top, bottom), Diamond(bottom, top)));
    }
    // From 2^31 above to 2^31 below, the diamond's sides are vertical to a
    // hundred-thousandth of a pixel: the whole image.
    EXPECT_EQ(PaintedCount(Diamond(kMin, kMax), grey), kPixelCount);
    // Top and bottom at one point: each side is crossed twice, even-odd leaves nothing.
    EXPECT_EQ(PaintedCount(Diamond(kMax, kMax), grey), 0);
    EXPECT_EQ(PaintedCount(Diamond(kMin, kMin), grey), 0);
    // Upper half only: rows 0 ... 149, centre column included.
    const StimulusImage upper = Diamond(kMin, 150);
    EXPECT_EQ(upper.colorAt(150, 0), grey);
    EXPECT_EQ(upper.colorAt(150, 149), grey);
    EXPECT_NE(upper.colorAt(150, 150), grey);
}

// Grey levels go through v * 0x010101 in 32 bits; only the low three bytes
// are a colour, both on screen and in the saved file.
TEST(HostileValues, GreyLevelsOutside0To255) {
    struct Level {
        std::int32_t value;
        ColorValue colour;
    };
    const Level levels[] = {
        {256, 0x010100},      {-1, 0xFEFEFF},      {511, 0x0100FF},  {-256, 0xFEFF00},   {1000, 0xEBEBE8},
        {-129, 0x7E7E7F},     {kMin, 0x000000},    {kMax, 0xFEFEFF}, {16777344, 0x808080},  // 0x01000080: top byte only
    };
    for (const Level& level : levels) {
        SCOPED_TRACE(level.value);
        StimulusPair images;
        ClearStimulus(images);
        drawOccluder(Fields().set(6, std::to_string(level.value)), 0, images);
        EXPECT_EQ(images.left.colorAt(10, 150), level.colour);
        EXPECT_EQ(images.right.colorAt(10, 150), level.colour);
        const std::vector<std::uint8_t> bmp = EncodeBmp(images.left);
        const std::size_t at = kBmpHeaderSize + (299 - 150) * kBmpRowBytes + 10 * 4;
        EXPECT_EQ(bmp[at + 0], (level.colour >> 16) & 0xFF);  // blue
        EXPECT_EQ(bmp[at + 1], (level.colour >> 8) & 0xFF);   // green
        EXPECT_EQ(bmp[at + 2], level.colour & 0xFF);          // red
        EXPECT_EQ(bmp[at + 3], 0);
    }
}

// Selections the window never makes: every "type" but 2 is a sparse pair
// with both layers shifted; an "occluder" other than 0 or 1 reads its five
// position fields, then paints nothing and never reads the grey level.
TEST(HostileValues, RadioSelectionsOutsideTheGroups) {
    for (const int type : {INT_MIN, -1, 3, 1000, INT_MAX}) {
        SCOPED_TRACE(type);
        StimulusPair viaType, viaOne;
        RandomState a{99}, b{99};
        drawSparse(Fields(), type, viaType, a, stereopair::testing::Scratch());
        drawSparse(Fields(), 1, viaOne, b, stereopair::testing::Scratch());
        EXPECT_TRUE(SamePixels(viaType.left, viaOne.left));
        EXPECT_TRUE(SamePixels(viaType.right, viaOne.right));
        EXPECT_EQ(a.value, b.value);
    }
    for (const int shape : {INT_MIN, -1, 2, INT_MAX}) {
        SCOPED_TRACE(shape);
        StimulusPair images;
        ClearStimulus(images);
        const StimulusPair before = images;
        EXPECT_NO_THROW(drawOccluder(Fields().set(6, "grey"), shape, images));
        EXPECT_TRUE(SamePixels(images.left, before.left));
        EXPECT_THROW(drawOccluder(Fields().set(11, "bottom"), shape, images), ConversionError);
    }
}

}  // namespace
}  // namespace stereopair::hostile
