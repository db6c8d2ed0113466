/*
 * Computes base-2 logarithms, powers of two and general powers, and builds the gamma lookup from
 * them. Power joins Log2 and Exp2, the transfer functions use Power for their curves, and the
 * GammaTable constructor calls DecodeValue for each threshold. Reordering a sum here can therefore
 * change a pixel's value.
 */
#include "rds_math.h"

#include <cmath>
#include <limits>

namespace stereopair::rds {

namespace {

constexpr double kLn2 = 0.69314718055994530942;
constexpr double kSqrtHalf = 0.70710678118654752440;

}  // namespace

double Log2(double x) {
    int exponent = 0;
    double m = std::frexp(x, &exponent);  // exact: 0.5 <= m < 1
    // Recentres m around 1, which keeps t small enough for the series. For 8, frexp gives 0.5 and
    // 4; these become 1.0 and 3, so t is 0 and the result exactly 3.
    if (m < kSqrtHalf) {
        m = m * 2.0;
        exponent -= 1;
    }
    // ln m = 2 atanh t, |t| < 0.172: 14 odd terms reach beyond a double.
    const double t = (m - 1.0) / (m + 1.0);
    const double t2 = t * t;
    double sum = 0.0;
    for (int k = 27; k >= 1; k -= 2) sum = sum * t2 + 1.0 / static_cast<double>(k);
    const double ln = 2.0 * t * sum;
    return static_cast<double>(exponent) + ln / kLn2;
}

double Exp2(double y) {
    // floor, not truncation, keeps f at or above 0 for negative y: -1.5 splits into -2 and half of
    // ln 2, giving sqrt(2) / 4.
    const double whole = std::floor(y);
    const double f = (y - whole) * kLn2;  // 0 <= f < ln 2
    // e^f by its Taylor series, 22 terms, summed from the smallest.
    double sum = 1.0;
    for (int k = 22; k >= 1; --k) sum = 1.0 + sum * f / static_cast<double>(k);
    return std::ldexp(sum, static_cast<int>(whole));
}

double Power(double x, double exponent) {
    if (x <= 0.0) return 0.0;
    if (x == 1.0) return 1.0;
    return Exp2(exponent * Log2(x));
}

double EncodeLuminance(GammaKind kind, double exponent, double l) {
    if (l <= 0.0) return 0.0;
    if (l >= 1.0) return 1.0;
    switch (kind) {
    case GammaKind::Srgb: return l <= 0.0031308 ? 12.92 * l : 1.055 * Power(l, 1.0 / 2.4) - 0.055;
    case GammaKind::Linear: return l;
    case GammaKind::Power: return Power(l, 1.0 / exponent);
    }
    return l;
}

double DecodeValue(GammaKind kind, double exponent, double v) {
    if (v <= 0.0) return 0.0;
    if (v >= 1.0) return 1.0;
    switch (kind) {
    case GammaKind::Srgb: return v <= 0.04045 ? v / 12.92 : Power((v + 0.055) / 1.055, 2.4);
    case GammaKind::Linear: return v;
    case GammaKind::Power: return Power(v, exponent);
    }
    return v;
}

GammaTable::GammaTable(GammaKind kind, double exponent) {
    thresholds_[0] = 0.0;
    above_[0] = 0.0f;
    above_[256] = std::numeric_limits<float>::infinity();
    for (int k = 1; k <= 255; ++k) {
        // Value k begins halfway between k - 1 and k: with Linear, 128 begins at 127.5 / 255 =
        // 0.5.
        const double t = DecodeValue(kind, exponent, (static_cast<double>(k) - 0.5) / 255.0);
        thresholds_[static_cast<std::size_t>(k)] = t;
        float f = static_cast<float>(t);
        // The cast may round below t; one float up keeps luminances under the threshold out of
        // value k.
        if (static_cast<double>(f) < t) f = std::nextafter(f, 2.0f);
        above_[static_cast<std::size_t>(k)] = f;
    }
    int value = 0;
    for (int b = 0; b < kBuckets; ++b) {
        // A bucket holds the floats whose scaled value truncates to b.
        const float low = static_cast<float>(b) / static_cast<float>(kBuckets);
        const float high = static_cast<float>(b + 1) / static_cast<float>(kBuckets);
        while (value < 255 && low >= above_[static_cast<std::size_t>(value) + 1]) ++value;
        start_[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(value);
        // A threshold equal to high belongs to the next bucket, so it does not split this one.
        split_[static_cast<std::size_t>(b)] = value < 255 && above_[static_cast<std::size_t>(value) + 1] < high;
    }
}

}  // namespace stereopair::rds
