#pragma once

// Deliberately plain replays of the painters, one PaintDot per dot in the
// stated order, with the 32-bit corner arithmetic spelled out. The real
// painters take shortcuts for speed; these show what they must equal.

#include <vector>

#include "stimulus/painters.h"
#include "stimulus/rounding.h"

namespace stereopair::testing {

inline void ReferenceJulesz(std::int32_t halfDisparity, std::int32_t dotSize, StimulusPair& images,
                            RandomState& random) {
    ClearStimulus(images);
    const std::int64_t cellCount = RoundHalfEven(300, dotSize);
    if (cellCount < 0) return;
    const int n = static_cast<int>(cellCount) + 1;
    std::vector<std::vector<std::int32_t>> background(n, std::vector<std::int32_t>(n));
    std::vector<std::vector<std::int32_t>> region(n, std::vector<std::int32_t>(n));
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            background[r][c] = 255 * static_cast<std::int32_t>(RandomBelow(random, 2));
            region[r][c] = 255 * static_cast<std::int32_t>(RandomBelow(random, 2));
        }
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const std::int32_t x = MultiplyWrapped(r, dotSize);
            const std::int32_t y = MultiplyWrapped(c, dotSize);
            PaintDot(images.left, x, y, dotSize, GrayColor(background[r][c]));
            PaintDot(images.right, x, y, dotSize, GrayColor(background[r][c]));
        }
    const std::int64_t low = RoundHalfEven(static_cast<std::int32_t>(cellCount), 3);
    const std::int64_t high = RoundHalfEven(static_cast<std::int32_t>(2 * cellCount), 3);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const std::int32_t v = region[r][c];
            const std::int32_t x = MultiplyWrapped(r, dotSize);
            const std::int32_t y = MultiplyWrapped(c, dotSize);
            if (low <= r && r <= high + 2 && low <= c && c <= high)
                PaintDot(images.left, AddWrapped(x, -halfDisparity), y, dotSize, r <= high ? CyanColor(v) : RedColor(v));
            if (low - 2 <= r && r <= high && low <= c && c <= high)
                PaintDot(images.right, AddWrapped(x, halfDisparity), y, dotSize, r >= low ? CyanColor(v) : RedColor(v));
        }
}

inline void ReferenceSparse(std::int32_t halfDisparity, std::int32_t dotSize, int stimulusType,
                            StimulusPair& images, RandomState& random) {
    ClearStimulus(images);
    std::vector<std::vector<std::int32_t>> codes(76, std::vector<std::int32_t>(76));
    auto drawCodes = [&] {
        for (int i = 0; i < 76; ++i)
            for (int j = 0; j < 76; ++j) codes[i][j] = static_cast<std::int32_t>(RandomBelow(random, 16));
    };
    drawCodes();
    for (int i = 0; i < 76; ++i)
        for (int j = 0; j < 76; ++j) {
            const std::int32_t dx = codes[i][j] % 4, dy = codes[i][j] / 4;
            const std::int32_t s = (25 <= i && i <= 49) ? halfDisparity : 0;
            PaintDot(images.left, AddWrapped(4 * i + dx, -s), 4 * j + dy, dotSize, kBlack);
            PaintDot(images.right, AddWrapped(4 * i + dx, s), 4 * j + dy, dotSize, kBlack);
        }
    drawCodes();
    std::int32_t layerShift = halfDisparity;
    for (int i = 0; i < 76; ++i)
        for (int j = 0; j < 76; ++j) {
            const std::int32_t dx = codes[i][j] % 4, dy = codes[i][j] / 4;
            if (stimulusType == 0) layerShift = 0;
            const std::int32_t s = (25 <= i && i <= 50) ? layerShift : 0;
            PaintDot(images.left, AddWrapped(4 * i + dx - 2, -s), 4 * j + dy - 2, dotSize, kBlack);
            PaintDot(images.right, AddWrapped(4 * i + dx - 2, s), 4 * j + dy - 2, dotSize, kBlack);
        }
}

}  // namespace stereopair::testing
