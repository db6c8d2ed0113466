#pragma once

#include "support/test_fields.h"

namespace stereopair::hostile {

// The fourteen fields, starting at the window's defaults.
using Fields = testing::TestFields;

}  // namespace stereopair::hostile
