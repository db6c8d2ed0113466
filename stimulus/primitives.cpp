#include "painters.h"
#include "rounding.h"

namespace stereopair {

PixelRect DotCoverage(std::int32_t x, std::int32_t y, std::int32_t dotSize) {
    const std::int32_t far = AddWrapped(dotSize, 1);
    return FilledRectCoverage(x, y, AddWrapped(x, far), AddWrapped(y, far));
}

void PaintDot(StimulusImage& image, std::int32_t x, std::int32_t y, std::int32_t dotSize, ColorValue color) {
    image.setFillColor(color);
    image.fill(DotCoverage(x, y, dotSize), image.fillPixel());
}

void ClearStimulus(StimulusPair& images) {
    images.left.setFillColor(kWhite);
    images.right.setFillColor(kWhite);
    images.left.setPenColor(kBlack);
    images.right.setPenColor(kBlack);
    images.left.setPenStyle(PenStyle::Solid);
    images.right.setPenStyle(PenStyle::Solid);
    images.left.rectangle(0, 0, kImageSide, kImageSide);
    images.right.rectangle(0, 0, kImageSide, kImageSide);
    images.left.setPenStyle(PenStyle::None);
    images.right.setPenStyle(PenStyle::None);
}

StereogramFields ReadStereogramFields(const FieldSource& fields) {
    for (int editNumber : {2, 3, 7, 8, 1, 9, 12}) ReadIntegerField(fields, editNumber);
    const std::int32_t disparity = ReadIntegerField(fields, 13);
    const auto halfDisparity = static_cast<std::int32_t>(RoundHalfEven(disparity, 2));
    const std::int32_t dotSize = ReadIntegerField(fields, 14);
    return {halfDisparity, dotSize};
}

void redrawByType(const FieldSource& fields, int stimulusType, StimulusPair& images, RandomState& random) {
    if (stimulusType == 2)
        drawJulesz(fields, images, random);
    else
        drawSparse(fields, stimulusType, images, random);
}

}  // namespace stereopair
