#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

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
    // code(), without its data-dependent branches: buckets by the float's
    // own bits, 256 to an octave, each holding at most rounds() thresholds,
    // which as many comparisons step over. The same count of thresholds at
    // or below L; tests compare the two over wide tables of floats.
    std::uint8_t codeWithoutBranches(float luminance) const { return codeInRounds(luminance, rounds_); }
    // The same with the rounds known where it is called: kRounds >= rounds().
    template <int kRounds>
    std::uint8_t codeWithoutBranches(float luminance) const { return codeInRounds(luminance, kRounds); }
    int rounds() const { return rounds_; }
    // The luminance where value k begins (k = 1 ... 255).
    double threshold(int k) const { return thresholds_[static_cast<std::size_t>(k)]; }

private:
    // On the floats' bits as integers, whose order is the floats' own for
    // 0 ... infinity, so that compilers emit no branch: a branch on a
    // pixel's value goes astray as often as not.
    std::uint8_t codeInRounds(float luminance, int rounds) const {
        std::uint32_t bits;
        std::memcpy(&bits, &luminance, sizeof bits);  // emscripten's library predates std::bit_cast
        // Zero, negative numbers and NaN have no value above 0.
        const std::uint32_t positive = static_cast<std::uint32_t>(bits - 1u < 0x7F800000u);
        bits &= 0u - positive;
        unsigned value = fineStart_[std::min(bits, kFineHigh) >> kFineShift];
        for (int r = 0; r < rounds; ++r) value += static_cast<unsigned>(bits >= aboveBits_[value + 1]);
        return static_cast<std::uint8_t>(value);
    }

    static constexpr int kBuckets = 4096;
    std::array<double, 256> thresholds_{};
    // Each threshold as the least float at or above it, so that comparing a
    // float luminance with it is comparing with the threshold itself.
    std::array<float, 257> above_{};  // above_[256]: infinity
    std::array<std::uint8_t, kBuckets> start_{};
    std::array<bool, kBuckets> split_{};  // a threshold inside the bucket
    // Fine buckets: the floats whose bits agree above kFineShift, from 0;
    // the last holds everything from 2 up.
    static constexpr std::uint32_t kFineHigh = 0x40000000u;  // 2
    static constexpr int kFineShift = 15;                    // 23 - 8 mantissa bits
    static constexpr std::size_t kFineBuckets = (kFineHigh >> kFineShift) + 1;
    std::array<std::uint8_t, kFineBuckets> fineStart_{};
    std::array<std::uint32_t, 257> aboveBits_{};  // above_'s bits, but for [256]
    int rounds_ = 0;  // the most thresholds strictly inside any fine bucket
};

// The transfer functions themselves, luminance to 0 ... 1, for tests and docs.
double EncodeLuminance(GammaKind kind, double exponent, double luminance);
double DecodeValue(GammaKind kind, double exponent, double value);

}  // namespace stereopair::rds
