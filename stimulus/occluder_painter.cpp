#include <array>

#include "errors.h"
#include "painters.h"
#include "rounding.h"

namespace stereopair {

void drawOccluder(const FieldSource& fields, OccluderShape occluderShape, StimulusPair& images,
                  const Options& options) {
    for (Field validatedOnly : {Field::Edit9, Field::Edit4, Field::Edit5}) ReadIntegerField(fields, validatedOnly);
    const std::int32_t top = ReadIntegerField(fields, Field::Edit10);
    const std::int32_t bottom = ReadIntegerField(fields, Field::Edit11);
    if (occluderShape != OccluderShape::Rectangle && occluderShape != OccluderShape::Diamond) return;

    const std::int32_t side = images.left.side();
    if (options.checks == Checks::Strict) {
        // The band covers rows top ... bottom - 1: empty when they are equal.
        if (top < 0 || top > side) throw OutOfRangeError(Field::Edit10, top, 0, side);
        if (bottom < top || bottom > side) throw OutOfRangeError(Field::Edit11, bottom, top, side);
        const std::int32_t gray = ReadIntegerField(fields, Field::Edit6);
        if (gray < 0 || gray > 255) throw OutOfRangeError(Field::Edit6, gray, 0, 255);
    }

    // At the window's size the band's far corner is 601 and the diamond's
    // middle 150.
    const std::int32_t farRight = 2 * side + 1;
    const auto middle = static_cast<std::int32_t>(RoundHalfEven(side, 2));
    const std::array<Point, 4> diamond = {Point{0, middle}, Point{middle, top}, Point{side, middle},
                                          Point{middle, bottom}};
    for (StimulusImage* image : {&images.left, &images.right}) {
        image->setPenStyle(PenStyle::None);
        // Read anew for each image: a bad grey level stops before the first fill.
        image->setFillColor(GrayColor(ReadIntegerField(fields, Field::Edit6)));
        if (occluderShape == OccluderShape::Rectangle)
            image->rectangle(0, top, farRight, AddWrapped(bottom, 1));
        else
            image->fillPolygon(diamond);
    }
}

}  // namespace stereopair
