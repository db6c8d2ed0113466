#pragma once

#include <algorithm>
#include <ctime>

#include "stimulus/painters.h"
#include "support/test_fields.h"

namespace stereopair::testing {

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

// The bound every action must keep, however hostile its fields: a generous
// multiple of the dearest ordinary action, the dense pair at dot size 1,
// measured on this build, plus a tenth of a second: clocks that tick in
// 10-16 ms steps (wine's) and a sanitizer build on a loaded machine stay well
// inside it. It catches work that grows with a value, not a slow machine.
inline double ActionTimeBound() {
    static const double bound = [] {
        TestFields fields;
        fields.set(Field::Edit14, "1");
        StimulusPair images;
        RandomState random;
        PainterScratch scratch;
        double best = 1e9;
        for (int i = 0; i < 5; ++i)
            best = std::min(best, CpuSecondsOf([&] { drawJulesz(fields, images, random, scratch); }));
        return 4 * best + 0.1;
    }();
    return bound;
}

}  // namespace stereopair::testing
