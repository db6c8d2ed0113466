#include <array>

#include "painters.h"

namespace stereopair {

void drawOccluder(const FieldSource& fields, OccluderShape occluderShape, StimulusPair& images) {
    for (Field validatedOnly : {Field::Edit9, Field::Edit4, Field::Edit5}) ReadIntegerField(fields, validatedOnly);
    const std::int32_t top = ReadIntegerField(fields, Field::Edit10);
    const std::int32_t bottom = ReadIntegerField(fields, Field::Edit11);
    if (occluderShape != OccluderShape::Rectangle && occluderShape != OccluderShape::Diamond) return;

    const std::array<Point, 4> diamond = {Point{0, 150}, Point{150, top}, Point{300, 150}, Point{150, bottom}};
    for (StimulusImage* image : {&images.left, &images.right}) {
        image->setPenStyle(PenStyle::None);
        // Read anew for each image: a bad grey level stops before the first fill.
        image->setFillColor(GrayColor(ReadIntegerField(fields, Field::Edit6)));
        if (occluderShape == OccluderShape::Rectangle)
            image->rectangle(0, top, 601, AddWrapped(bottom, 1));
        else
            image->fillPolygon(diamond);
    }
}

}  // namespace stereopair
