#pragma once

#include <cstdint>

#include "fields.h"
#include "image.h"
#include "random.h"

namespace stereopair {

// The pixels PaintDot covers: the filled rectangle with corners (x, y) and
// (x + dotSize + 1, y + dotSize + 1), summed with 32-bit wrap-around.
PixelRect DotCoverage(std::int32_t x, std::int32_t y, std::int32_t dotSize);

// The DotSize x DotSize square whose top-left pixel is (x, y), in `color`.
// The pen must already be none.
void PaintDot(StimulusImage& image, std::int32_t x, std::int32_t y, std::int32_t dotSize, ColorValue color);

// Both images white with a one-pixel black frame; both pens left at none.
void ClearStimulus(StimulusPair& images);

// The two values both stereogram painters read, after validating the seven
// fields whose values they do not use. Reads Edit2, Edit3, Edit7, Edit8,
// Edit1, Edit9, Edit12, Edit13 and Edit14, in that order.
struct StereogramFields {
    std::int32_t halfDisparity;
    std::int32_t dotSize;
};
StereogramFields ReadStereogramFields(const FieldSource& fields);

// The dense random-dot pair ("draw Julesz").
void drawJulesz(const FieldSource& fields, StimulusPair& images, RandomState& random);

// The sparse jittered-dot pair ("draw sparse"); stimulusType is the selected
// item of the "type" group, 0 being "phantom (sparse)".
void drawSparse(const FieldSource& fields, int stimulusType, StimulusPair& images, RandomState& random);

// The grey occluder over both images ("draw occluder"); occluderShape is the
// selected item of the "occluder" group: 0 rectangle, 1 diamond.
void drawOccluder(const FieldSource& fields, int occluderShape, StimulusPair& images);

// What "draw all" and both radio groups do: the stereogram of the selected
// type, never the occluder.
void redrawByType(const FieldSource& fields, int stimulusType, StimulusPair& images, RandomState& random);

}  // namespace stereopair
