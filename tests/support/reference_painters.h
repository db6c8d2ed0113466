/*
 * Fills both images of a pair with random dots, changing the caller's images and random state in
 * place. Each painter clears the pair, draws its random values cell by cell in a fixed order, then
 * paints dots over one another, so a later dot covers an earlier one where they overlap. A
 * comparison with a real painter therefore has to start both from an equal random state. The
 * overloads taking a half disparity turn it into opposite shifts and hand over to the others.
 */
#pragma once

// Deliberately plain replays of the painters, one PaintDot per dot in the
// stated order, with the 32-bit corner arithmetic spelled out. The real
// painters take shortcuts for speed; these show what they must equal. They
// paint at the images' size, with the left image shifted by `shifts.left`
// and the right one by `shifts.right`.

#include <vector>

#include "stimulus/painters.h"
#include "stimulus/rounding.h"

namespace stereopair::testing {

inline void ReferenceJulesz(ImageShifts shifts, std::int32_t dotSize, StimulusPair& images, RandomState& random,
                            SquareMarking marking = SquareMarking::Marked) {
    ClearStimulus(images);
    // At 300 pixels a dot size of 3 gives 100 cells, and the grid takes one more each way, 101 by
    // 101. A negative count returns with the images cleared and no random number drawn.
    const std::int64_t cellCount = RoundHalfEven(images.left.side(), dotSize);
    if (cellCount < 0) return;
    const int n = static_cast<int>(cellCount) + 1;
    std::vector<std::vector<std::int32_t>> background(n, std::vector<std::int32_t>(n));
    std::vector<std::vector<std::int32_t>> region(n, std::vector<std::int32_t>(n));
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            // Both draws are made for each cell, background first, even where the region is not
            // painted: 2 x 101 x 101 = 20402 draws at dot size 3. Another order, or a skipped
            // cell, would change the dots and the final random state.
            background[r][c] = 255 * static_cast<std::int32_t>(RandomBelow(random, 2));
            region[r][c] = 255 * static_cast<std::int32_t>(RandomBelow(random, 2));
        }
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            // r runs along x and c along y, so the values fill the image column by column.
            const std::int32_t x = MultiplyWrapped(r, dotSize);
            const std::int32_t y = MultiplyWrapped(c, dotSize);
            PaintDot(images.left, x, y, dotSize, GrayColor(background[r][c]));
            PaintDot(images.right, x, y, dotSize, GrayColor(background[r][c]));
        }
    // With 100 cells the thirds round to 33 and 67.
    const std::int64_t low = RoundHalfEven(static_cast<std::int32_t>(cellCount), 3);
    const std::int64_t high = RoundHalfEven(static_cast<std::int32_t>(2 * cellCount), 3);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const std::int32_t v = region[r][c];
            const std::int32_t x = MultiplyWrapped(r, dotSize);
            const std::int32_t y = MultiplyWrapped(c, dotSize);
            const bool marked = marking == SquareMarking::Marked;
            // With low 33 and high 67 the left image gets columns 33 ... 69 and the right one 31
            // ... 67. The columns they share carry the same values and are cyan when marked; the
            // two extra columns of each image are red.
            if (low <= r && r <= high + 2 && low <= c && c <= high)
                PaintDot(images.left, AddWrapped(x, shifts.left), y, dotSize,
                         !marked ? GrayColor(v) : r <= high ? CyanColor(v) : RedColor(v));
            if (low - 2 <= r && r <= high && low <= c && c <= high)
                PaintDot(images.right, AddWrapped(x, shifts.right), y, dotSize,
                         !marked ? GrayColor(v) : r >= low ? CyanColor(v) : RedColor(v));
        }
}

inline void ReferenceJulesz(std::int32_t halfDisparity, std::int32_t dotSize, StimulusPair& images,
                            RandomState& random) {
    // A half disparity of 3 shifts the left image by -3 and the right one by 3.
    ReferenceJulesz({-halfDisparity, halfDisparity}, dotSize, images, random);
}

// The grid: one 4-pixel cell more than it takes to cover the image (76 at
// 300); the bands from a third to two thirds of the covering cells (columns
// 25 ... 49 and 25 ... 50 at 300).
inline void ReferenceSparse(ImageShifts shifts, std::int32_t dotSize, int stimulusType, StimulusPair& images,
                            RandomState& random) {
    ClearStimulus(images);
    const int covering = (images.left.side() + 3) / 4;
    // The extra cell serves the second layer, which lies 2 pixels up and to the left: at 300, 75
    // cells would end at pixel 297.
    const int n = covering + 1;
    const int bandFirst = static_cast<int>(RoundHalfEven(covering, 3));
    const int bandEnd = static_cast<int>(RoundHalfEven(2 * covering, 3));
    std::vector<std::vector<std::int32_t>> codes(n, std::vector<std::int32_t>(n));
    auto drawCodes = [&] {
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) codes[i][j] = static_cast<std::int32_t>(RandomBelow(random, 16));
    };
    drawCodes();
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // A code of 0 ... 15 picks one of the 16 places in a 4-pixel cell: 13 gives dx 1 and
            // dy 3.
            const std::int32_t dx = codes[i][j] % 4, dy = codes[i][j] / 4;
            const bool band = bandFirst <= i && i <= bandEnd - 1;
            PaintDot(images.left, AddWrapped(4 * i + dx, band ? shifts.left : 0), 4 * j + dy, dotSize, kBlack);
            PaintDot(images.right, AddWrapped(4 * i + dx, band ? shifts.right : 0), 4 * j + dy, dotSize, kBlack);
        }
    drawCodes();
    ImageShifts layerShifts = shifts;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const std::int32_t dx = codes[i][j] % 4, dy = codes[i][j] / 4;
            // Type 0 leaves the second layer unshifted in both images; the first layer is already
            // painted with its shifts.
            if (stimulusType == 0) layerShifts = {0, 0};
            const bool band = bandFirst <= i && i <= bandEnd;
            PaintDot(images.left, AddWrapped(4 * i + dx - 2, band ? layerShifts.left : 0), 4 * j + dy - 2, dotSize,
                     kBlack);
            PaintDot(images.right, AddWrapped(4 * i + dx - 2, band ? layerShifts.right : 0), 4 * j + dy - 2, dotSize,
                     kBlack);
        }
}

inline void ReferenceSparse(std::int32_t halfDisparity, std::int32_t dotSize, int stimulusType,
                            StimulusPair& images, RandomState& random) {
    ReferenceSparse({-halfDisparity, halfDisparity}, dotSize, stimulusType, images, random);
}

}  // namespace stereopair::testing
