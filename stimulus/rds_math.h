#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace stereopair::rds {

// Powers and logarithms from + - * / alone, in a fixed order of operations,
// so that every platform with IEEE doubles gets the same bits (the C
// library's pow, exp and log differ between platforms in their last bit).
// Good to a few units in the last place, which is all the gamma tables need.
double Log2(double x);  // x > 0
double Exp2(double y);  // |y| < 1000
double Power(double x, double exponent);  // x >= 0; 0 to any power is 0

// How linear luminance 0 ... 1 becomes an 8-bit value.
enum class GammaKind { Srgb, Linear, Power };

// The luminance at which each 8-bit value begins, and a coarse index into
// them so that converting a pixel takes one or two comparisons.
class GammaTable {
public:
    GammaTable(GammaKind kind, double exponent);

    // The number of values k = 1 ... 255 whose threshold is at most L:
    // the nearest 8-bit value, halves going up, after the transfer function.
    std::uint8_t code(float luminance) const {
        if (!(luminance > 0.0f)) return 0;
        const float scaled = luminance * static_cast<float>(kBuckets);
        const int bucket = scaled >= static_cast<float>(kBuckets) ? kBuckets - 1 : static_cast<int>(scaled);
        int value = start_[static_cast<std::size_t>(bucket)];
        if (!split_[static_cast<std::size_t>(bucket)]) return static_cast<std::uint8_t>(value);
        while (value < 255 && luminance >= above_[static_cast<std::size_t>(value) + 1]) ++value;
        return static_cast<std::uint8_t>(value);
    }
    // The luminance where value k begins (k = 1 ... 255).
    double threshold(int k) const { return thresholds_[static_cast<std::size_t>(k)]; }

private:
    static constexpr int kBuckets = 4096;
    std::array<double, 256> thresholds_{};
    // Each threshold as the least float at or above it, so that comparing a
    // float luminance with it is comparing with the threshold itself.
    std::array<float, 257> above_{};  // above_[256]: infinity
    std::array<std::uint8_t, kBuckets> start_{};
    std::array<bool, kBuckets> split_{};  // a threshold inside the bucket
};

// The transfer functions themselves, luminance to 0 ... 1, for tests and docs.
double EncodeLuminance(GammaKind kind, double exponent, double luminance);
double DecodeValue(GammaKind kind, double exponent, double value);

}  // namespace stereopair::rds
