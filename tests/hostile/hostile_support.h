#pragma once

#include <gtest/gtest.h>

#include "stimulus/fields.h"
#include "stimulus/painters.h"
#include "support/cpu_time.h"
#include "support/image_checks.h"
#include "support/test_fields.h"

namespace stereopair::hostile {

// The fourteen fields, starting at the window's defaults.
using Fields = testing::TestFields;
using testing::ActionTimeBound;
using testing::CpuSecondsOf;
using testing::DrawsBetween;
using testing::SamePixels;

// Both images as ClearStimulus leaves them.
inline StimulusPair ClearedPair() {
    StimulusPair pair;
    ClearStimulus(pair);
    return pair;
}

}  // namespace stereopair::hostile
