#pragma once

#include <vector>

namespace stereopair::testing {

// The fields each action reads, by number, in the order it reads them: the
// error of a failed action is that of the first field here that is not a
// number. The occluder reads field 6 again for the second image.
inline const std::vector<int> kStereogramReadOrder = {2, 3, 7, 8, 1, 9, 12, 13, 14};
inline const std::vector<int> kOccluderReadOrder = {9, 4, 5, 10, 11, 6, 6};

}  // namespace stereopair::testing
