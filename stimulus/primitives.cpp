/*
 * Works out which pixels a dot covers, fills them, and resets a pair to the blank state that
 * drawSparse paints on. Dot corners are added with wrap-around, so extreme positions and sizes
 * still reach FilledRectCoverage as 32-bit corners.
 */
#include "painters.h"

namespace stereopair {

PixelRect DotCoverage(std::int32_t x, std::int32_t y, std::int32_t dotSize, int side) {
    const std::int32_t far = AddWrapped(dotSize, 1);
    return FilledRectCoverage(x, y, AddWrapped(x, far), AddWrapped(y, far), side);
}

void PaintDot(StimulusImage& image, std::int32_t x, std::int32_t y, std::int32_t dotSize, ColorValue color) {
    image.setFillColor(color);
    image.fill(DotCoverage(x, y, dotSize, image.side()), image.fillPixel());
}

void ClearStimulus(StimulusPair& images) {
    images.left.setFillColor(kWhite);
    images.right.setFillColor(kWhite);
    images.left.setPenColor(kBlack);
    images.right.setPenColor(kBlack);
    images.left.setPenStyle(PenStyle::Solid);
    images.right.setPenStyle(PenStyle::Solid);
    images.left.rectangle(0, 0, images.left.side(), images.left.side());
    images.right.rectangle(0, 0, images.right.side(), images.right.side());
    // Comes after both frames, which need the solid pen.
    images.left.setPenStyle(PenStyle::None);
    images.right.setPenStyle(PenStyle::None);
}

}  // namespace stereopair
