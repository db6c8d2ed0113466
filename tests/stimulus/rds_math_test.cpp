#include <gtest/gtest.h>

#include <cmath>

#include "stimulus/rds_math.h"

namespace stereopair::rds {
namespace {

// The painter's own powers against the C library's, which may differ in the
// last bits from one platform to another but never by more.
TEST(RdsMath, PowersAgreeWithTheLibraryToRounding) {
    const double exponents[] = {2.4, 1.0 / 2.4, 1, 2.2, 1.0 / 2.2, 4, 0.25, 3.7};
    for (const double e : exponents)
        for (double x = 1e-12; x < 1.0; x *= 1.37) {
            const double mine = Power(x, e), library = std::pow(x, e);
            // The error grows with |exponent x log2 x|, up to ~100 here.
            EXPECT_NEAR(mine, library, 2e-14 * library + 1e-300) << x << " ^ " << e;
        }
    EXPECT_EQ(Power(0.0, 2.4), 0.0);
    EXPECT_EQ(Power(1.0, 2.4), 1.0);
    for (const double y : {-30.5, -1.0, 0.0, 0.3, 7.0, 12.75}) EXPECT_NEAR(Exp2(y), std::exp2(y), 4e-16 * std::exp2(y)) << y;
    for (const double x : {1e-9, 0.5, 0.7071, 1.5, 3.0, 1024.0}) EXPECT_NEAR(Log2(x), std::log2(x), 1e-15 * (1 + std::fabs(std::log2(x)))) << x;
}

// Each luminance goes to the nearest 8-bit value of its encoded level,
// halves up, through the table's buckets as by the transfer function itself.
TEST(RdsMath, GammaTableGivesTheNearestCode) {
    const struct {
        GammaKind kind;
        double exponent;
    } cases[] = {{GammaKind::Srgb, 0}, {GammaKind::Linear, 0}, {GammaKind::Power, 2.2}, {GammaKind::Power, 4}, {GammaKind::Power, 1}};
    for (const auto& c : cases) {
        const GammaTable table(c.kind, c.exponent);
        int wrong = 0;
        for (int i = 0; i <= 200000; ++i) {
            const float l = static_cast<float>(i) / 200000.0f;
            const double encoded = EncodeLuminance(c.kind, c.exponent, l);
            const int expected = static_cast<int>(std::floor(encoded * 255.0 + 0.5));
            // On a threshold itself the two roundings may part by one.
            const int got = table.code(l);
            if (got != expected && std::fabs(encoded * 255.0 - std::floor(encoded * 255.0) - 0.5) > 1e-9) ++wrong;
        }
        EXPECT_EQ(wrong, 0) << static_cast<int>(c.kind) << " " << c.exponent;
        for (int k = 1; k <= 255; ++k) {
            const float at = static_cast<float>(table.threshold(k));
            EXPECT_GE(table.code(std::nextafter(at, 2.0f)), k);
            EXPECT_LT(table.code(std::nextafter(at, -1.0f)), k);
        }
        EXPECT_EQ(table.code(0.0f), 0);
        EXPECT_EQ(table.code(-0.5f), 0);
        EXPECT_EQ(table.code(1.0f), 255);
        EXPECT_EQ(table.code(1.5f), 255);
    }
    // sRGB's known points: 0.5 is 188; 128 begins at level 127.5 / 255 = 0.5, luminance 0.21404.
    const GammaTable srgb(GammaKind::Srgb, 0);
    EXPECT_EQ(srgb.code(0.5f), 188);
    EXPECT_EQ(srgb.code(0.2140f), 127);
    EXPECT_EQ(srgb.code(0.2141f), 128);
}

}  // namespace
}  // namespace stereopair::rds
