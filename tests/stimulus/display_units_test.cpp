#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "stimulus/display_units.h"

namespace stereopair {
namespace {

// 180/pi cm away, one centimetre spans one degree (to 1e-5): 0.1 mm pixels
// make 60 arcmin almost exactly 100 pixels.
constexpr double kOneDegreePerCm = 572.957795;

struct PixelsCase {
    double arcmin;
    double distanceMm;
    double pitchMm;
    int pixels;
};

TEST(DisplayUnits, PixelsForArcminRoundsToTheNearestPixel) {
    const PixelsCase cases[] = {
        {60, kOneDegreePerCm, 0.1, 100},
        {-60, kOneDegreePerCm, 0.1, -100},
        {0, 600, 0.25, 0},
        // 2 * 600 * tan(1/120 deg) / 0.25 = 0.698: one pixel.
        {1, 600, 0.25, 1},
        {-1, 600, 0.25, -1},
        // 0.349 and 0.523 pixels: below and above the half.
        {0.5, 600, 0.25, 0},
        {0.75, 600, 0.25, 1},
        // A right angle each side of the line of sight: tan 45 deg = 1.
        {5400, 100, 0.5, 400},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PixelsForArcmin(c.arcmin, c.distanceMm, c.pitchMm), c.pixels) << c.arcmin << " arcmin";
    }
}

TEST(DisplayUnits, ArcminForPixelsIsTheUnroundedInverse) {
    EXPECT_NEAR(ArcminForPixels(100, kOneDegreePerCm, 0.1), 60, 0.01);
    EXPECT_NEAR(ArcminForPixels(400, 100, 0.5), 5400, 1e-9);
    EXPECT_EQ(ArcminForPixels(0, 600, 0.25), 0);
    // What one pixel shows is not the arcmin asked for.
    const double shown = ArcminForPixels(PixelsForArcmin(1, 600, 0.25), 600, 0.25);
    EXPECT_NEAR(shown, 1.4324, 1e-4);
    for (int pixels : {-7, -1, 1, 3, 40}) {
        EXPECT_EQ(PixelsForArcmin(ArcminForPixels(pixels, 700, 0.28), 700, 0.28), pixels);
        EXPECT_EQ(ArcminForPixels(-pixels, 700, 0.28), -ArcminForPixels(pixels, 700, 0.28));
    }
}

TEST(DisplayUnits, RefusesWhatNoDisplayHas) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {0.0, -1.0, nan, inf, -inf}) {
        EXPECT_THROW(PixelsForArcmin(10, bad, 0.25), std::invalid_argument) << bad;
        EXPECT_THROW(PixelsForArcmin(10, 600, bad), std::invalid_argument) << bad;
        EXPECT_THROW(ArcminForPixels(10, bad, 0.25), std::invalid_argument) << bad;
        EXPECT_THROW(ArcminForPixels(10, 600, bad), std::invalid_argument) << bad;
    }
    for (double bad : {nan, inf, -inf, 10800.0, -10800.0}) {
        EXPECT_THROW(PixelsForArcmin(bad, 600, 0.25), std::invalid_argument) << bad;
    }
    // Near a straight angle the pixels outgrow a field.
    EXPECT_THROW(PixelsForArcmin(10799.99, 600, 0.0001), std::invalid_argument);
}

}  // namespace
}  // namespace stereopair
