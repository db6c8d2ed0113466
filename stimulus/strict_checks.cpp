#include <algorithm>
#include <limits>

#include "errors.h"
#include "painters.h"

namespace stereopair {

namespace {

constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kHighest = std::numeric_limits<std::int32_t>::max();

// Pixel columns first ... last that a disparity may shift within the image in
// both images: not past the left edge, and not further past the right edge
// than they already reach (a square too large to fit may only stay put).
struct Span {
    std::int64_t first, last;
};

struct Room {
    std::int64_t left = std::numeric_limits<std::int64_t>::max();
    std::int64_t right = std::numeric_limits<std::int64_t>::max();

    void add(Span span, int side) {
        left = std::min(left, std::max<std::int64_t>(span.first, 0));
        right = std::min(right, std::max<std::int64_t>(side - 1 - span.last, 0));
    }
    bool allows(std::int32_t disparity, DisparitySplit split) const {
        const ImageShifts s = SplitDisparity(disparity, split);
        const auto inside = [&](std::int64_t shift) { return shift >= -left && shift <= right; };
        return inside(s.left) && inside(s.right);
    }
};

// Disparity 0 always fits, and every split moves each image monotonically
// with the disparity, so the disparities that fit are one range around 0.
void CheckDisparity(std::int32_t disparity, const Room& room, DisparitySplit split) {
    if (room.allows(disparity, split)) return;
    const auto last = [&](std::int64_t from, std::int64_t to) {  // the last that fits going from `from` to `to`
        while (from != to) {
            const std::int64_t middle = from + (to - from + (to > from ? 1 : -1)) / 2;
            if (room.allows(static_cast<std::int32_t>(middle), split)) from = middle;
            else to = middle + (to > from ? -1 : 1);
        }
        return from;
    };
    throw OutOfRangeError(Field::Edit13, disparity, last(0, kLowest), last(0, kHighest));
}

void CheckDotSize(std::int32_t dotSize) {
    if (dotSize < 1) throw OutOfRangeError(Field::Edit14, dotSize, 1, kHighest);
}

}  // namespace

void CheckDenseValues(const StereogramFields& f, int side, const Options& options) {
    if (options.checks != Checks::Strict) return;
    CheckDotSize(f.dotSize);
    const DenseGrid grid = DenseGridFor(side, f.dotSize);
    Room room;
    room.add({static_cast<std::int64_t>(grid.regionLow) * f.dotSize,
              static_cast<std::int64_t>(grid.regionHigh + 1) * f.dotSize - 1},
             side);
    CheckDisparity(f.disparity, room, options.disparitySplit);
}

void CheckSparseValues(const StereogramFields& f, bool secondLayerShifted, int side, const Options& options) {
    if (options.checks != Checks::Strict) return;
    CheckDotSize(f.dotSize);
    const SparseGrid grid = SparseGridFor(side);
    Room room;
    room.add({4 * grid.bandFirst, 4 * grid.bandEnd - 1}, side);
    if (secondLayerShifted) room.add({4 * grid.bandFirst - 2, 4 * (grid.bandEnd + 1) - 3}, side);
    CheckDisparity(f.disparity, room, options.disparitySplit);
}

}  // namespace stereopair
