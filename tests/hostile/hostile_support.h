#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <string>

#include "stimulus/fields.h"
#include "stimulus/painters.h"
#include "support/image_checks.h"
#include "support/test_fields.h"

namespace stereopair::hostile {

// The fourteen fields, starting at the window's defaults.
using Fields = testing::TestFields;
using testing::DrawsBetween;
using testing::SamePixels;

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

}  // namespace stereopair::hostile
