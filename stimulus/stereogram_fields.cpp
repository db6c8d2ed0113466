#include "painters.h"
#include "rounding.h"

namespace stereopair {

ImageShifts SplitDisparity(std::int32_t disparity, DisparitySplit split) {
    if (split == DisparitySplit::Exact) {
        // floor(d / 2), rounded down for negative odd d too, so the two
        // shifts always differ by exactly d.
        const std::int64_t d = disparity;
        const std::int64_t floorHalf = d >= 0 ? d / 2 : -((-d + 1) / 2);
        return {static_cast<std::int32_t>(-floorHalf), static_cast<std::int32_t>(d - floorHalf)};
    }
    const auto half = static_cast<std::int32_t>(RoundHalfEven(disparity, 2));
    return {-half, half};
}

StereogramFields ReadStereogramFields(const FieldSource& fields, DisparitySplit split) {
    for (Field validatedOnly : {Field::Edit2, Field::Edit3, Field::Edit7, Field::Edit8, Field::Edit1, Field::Edit9,
                                Field::Edit12})
        ReadIntegerField(fields, validatedOnly);
    const std::int32_t disparity = ReadIntegerField(fields, Field::Edit13);
    const ImageShifts shifts = SplitDisparity(disparity, split);
    const std::int32_t dotSize = ReadIntegerField(fields, Field::Edit14);
    return {disparity, shifts.left, shifts.right, dotSize};
}

DenseGrid DenseGridFor(int side, std::int32_t dotSize) {
    const std::int64_t cellCount = RoundHalfEven(side, dotSize);
    // A third of an integer is never an exact half, so no tie arises here.
    const auto third = [](std::int64_t n) { return static_cast<int>(RoundHalfEven(static_cast<std::int32_t>(n), 3)); };
    return {cellCount, third(cellCount), third(2 * cellCount)};
}

SparseGrid SparseGridFor(int side) {
    const int covering = (side + 3) / 4;
    return {covering + 1, static_cast<int>(RoundHalfEven(covering, 3)), static_cast<int>(RoundHalfEven(2 * covering, 3))};
}

}  // namespace stereopair
