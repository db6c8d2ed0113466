#pragma once

#include <cstdint>
#include <vector>

#include "fields.h"
#include "image.h"
#include "random.h"
#include "selections.h"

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

// Working storage of the stereogram painters. Whoever paints again and again
// keeps one and passes it to every action, so that only the first action
// allocates. What it holds between actions means nothing, so copies start
// empty and assignment keeps the storage it has.
struct PainterScratch {
    PainterScratch() = default;
    PainterScratch(const PainterScratch&) {}
    PainterScratch& operator=(const PainterScratch&) { return *this; }
    PainterScratch(PainterScratch&&) noexcept = default;
    PainterScratch& operator=(PainterScratch&&) noexcept = default;

    std::vector<std::uint8_t> backgroundCells;  // the dense pair's cell tables
    std::vector<std::uint8_t> regionCells;
    std::vector<std::uint8_t> jitterCodes;      // the sparse pair's codes of one layer
    std::vector<std::uint16_t> dotCounts;       // the sparse pair's coverage counters, both images
};

// The dense random-dot pair ("draw Julesz").
void drawJulesz(const FieldSource& fields, StimulusPair& images, RandomState& random, PainterScratch& scratch);

// The sparse jittered-dot pair ("draw sparse"); stimulusType is the selected
// item of the "type" group. Only "phantom (sparse)" leaves the second layer
// unshifted; any other value, one outside the group too, shifts both.
void drawSparse(const FieldSource& fields, StimulusType stimulusType, StimulusPair& images, RandomState& random,
                PainterScratch& scratch);

// The grey occluder over both images ("draw occluder") in the shape selected
// in the "occluder" group; a value outside the group paints nothing.
void drawOccluder(const FieldSource& fields, OccluderShape occluderShape, StimulusPair& images);

}  // namespace stereopair
