#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <string>

#include "stimulus/fields.h"
#include "stimulus/painters.h"

namespace stereopair::hostile {

// The fourteen fields, starting at the window's defaults.
class Fields : public FieldSource {
public:
    Fields() {
        for (int i = 0; i < kFieldCount; ++i) texts_[static_cast<std::size_t>(i)] = kDefaultFieldTexts[static_cast<std::size_t>(i)];
    }
    std::string fieldText(int editNumber) const override { return texts_.at(static_cast<std::size_t>(editNumber - 1)); }
    Fields& set(int editNumber, std::string text) {
        texts_.at(static_cast<std::size_t>(editNumber - 1)) = std::move(text);
        return *this;
    }

private:
    std::array<std::string, kFieldCount> texts_;
};

inline double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// CPU time of one call, exceptions included.
template <typename F>
double CpuSecondsOf(F&& f) {
    const double start = ThreadCpuSeconds();
    try {
        f();
    } catch (...) {
    }
    return ThreadCpuSeconds() - start;
}

// The bound every action must keep: a generous multiple of the dearest
// ordinary action, the dense pair at dot size 1, measured on this build.
inline double ActionTimeBound() {
    static const double bound = [] {
        Fields fields;
        fields.set(14, "1");
        StimulusPair images;
        RandomState random;
        double best = 1e9;
        for (int i = 0; i < 5; ++i) best = std::min(best, CpuSecondsOf([&] { drawJulesz(fields, images, random); }));
        return 4 * best + 0.02;
    }();
    return bound;
}

// Both images as ClearStimulus leaves them.
inline StimulusPair ClearedPair() {
    StimulusPair pair;
    ClearStimulus(pair);
    return pair;
}

inline ::testing::AssertionResult SamePixels(const StimulusImage& actual, const StimulusImage& expected) {
    for (int y = 0; y < kImageSide; ++y)
        for (int x = 0; x < kImageSide; ++x)
            if (actual.colorAt(x, y) != expected.colorAt(x, y))
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << std::hex << actual.colorAt(x, y) << ", expected "
                       << expected.colorAt(x, y);
    return ::testing::AssertionSuccess();
}

// How many draws lead from one random state to another, or -1.
inline long DrawsBetween(RandomState from, RandomState to, long limit = 200000) {
    for (long n = 0; n <= limit; ++n) {
        if (from.value == to.value) return n;
        RandomBelow(from, 2);
    }
    return -1;
}

}  // namespace stereopair::hostile
