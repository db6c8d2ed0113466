/*
 * Paints single dots and the white, black-framed blank, which is available whole or split into its
 * painting state and its rows.
 */
#include "painters.h"

#include <algorithm>

namespace stereopair {

PixelRect DotCoverage(std::int32_t x, std::int32_t y, std::int32_t dotSize, int side) {
    // FilledRectCoverage stops one short of max - 1, so the extra 1 makes the dot exact: x = 10,
    // dotSize = 2 gives corners 10 and 13 and covers columns 10 and 11.
    const std::int32_t far = AddWrapped(dotSize, 1);
    return FilledRectCoverage(x, y, AddWrapped(x, far), AddWrapped(y, far), side);
}

void PaintDot(StimulusImage& image, std::int32_t x, std::int32_t y, std::int32_t dotSize, ColorValue color) {
    image.setFillColor(color);
    image.fill(DotCoverage(x, y, dotSize, image.side()), image.fillPixel());
}

void TakeClearedState(StimulusPair& images) {
    for (StimulusImage* image : {&images.left, &images.right}) {
        // Each setter also marks the image created, though no pixel changes here.
        image->setFillColor(kWhite);
        image->setPenColor(kBlack);
        image->setPenStyle(PenStyle::None);
    }
}

void PaintClearedRows(StimulusImage& image, int first, int end) {
    const int side = image.side();
    const Pixel white = PixelFromColor(kWhite), black = PixelFromColor(kBlack);
    for (int y = std::max(first, 0); y < std::min(end, side); ++y) {
        Pixel* row = image.row(y);
        // The first and last rows are wholly black, matching the outline ClearStimulus draws.
        const Pixel inside = y == 0 || y == side - 1 ? black : white;
        row[0] = black;
        for (int x = 1; x < side - 1; ++x) row[x] = inside;
        row[side - 1] = black;
    }
}

void ClearStimulus(StimulusPair& images) {
    images.left.setFillColor(kWhite);
    images.right.setFillColor(kWhite);
    images.left.setPenColor(kBlack);
    images.right.setPenColor(kBlack);
    images.left.setPenStyle(PenStyle::Solid);
    images.right.setPenStyle(PenStyle::Solid);
    // The solid pen's outline ends at max - 1, so a corner at 300 frames column 299.
    images.left.rectangle(0, 0, images.left.side(), images.left.side());
    images.right.rectangle(0, 0, images.right.side(), images.right.side());
    images.left.setPenStyle(PenStyle::None);
    images.right.setPenStyle(PenStyle::None);
}

}  // namespace stereopair
