#pragma once

#include <cstdint>
#include <vector>

#include "fields.h"
#include "image.h"
#include "options.h"
#include "random.h"
#include "selections.h"

namespace stereopair {

// The pixels PaintDot covers in an image of side `side`: the filled rectangle
// with corners (x, y) and (x + dotSize + 1, y + dotSize + 1), summed with
// 32-bit wrap-around.
PixelRect DotCoverage(std::int32_t x, std::int32_t y, std::int32_t dotSize, int side);

// The DotSize x DotSize square whose top-left pixel is (x, y), in `color`.
// The pen must already be none.
void PaintDot(StimulusImage& image, std::int32_t x, std::int32_t y, std::int32_t dotSize, ColorValue color);

// Both images white with a one-pixel black frame; both pens left at none.
void ClearStimulus(StimulusPair& images);

// The painting state ClearStimulus leaves in both images, without its
// pixels, for a painter that paints every one of them itself.
void TakeClearedState(StimulusPair& images);

// Rows first ... end - 1 of one image as ClearStimulus leaves them (clipped).
void PaintClearedRows(StimulusImage& image, int first, int end);

// What both stereogram painters take from the fields, after validating the
// seven fields whose values they do not use. Reads Edit2, Edit3, Edit7,
// Edit8, Edit1, Edit9, Edit12, Edit13 and Edit14, in that order. The
// disparity is parted into the two images' shifts by the split option: with
// "halves" -RoundHalfEven(d / 2) and +RoundHalfEven(d / 2).
struct StereogramFields {
    std::int32_t disparity;
    std::int32_t leftShift;
    std::int32_t rightShift;
    std::int32_t dotSize;
};
StereogramFields ReadStereogramFields(const FieldSource& fields, DisparitySplit split = DisparitySplit::Halves);

// The shifts of the left and the right image for disparity d.
struct ImageShifts {
    std::int32_t left, right;
};
ImageShifts SplitDisparity(std::int32_t disparity, DisparitySplit split);

// The dense pair's cells for a dot size at an image size: CellCount =
// RoundHalfEven(side / dotSize), and the square's first and last cell
// (RegionLow, RegionHigh) on both axes. Throws DivisionByZeroError for 0.
struct DenseGrid {
    std::int64_t cellCount;
    int regionLow, regionHigh;
};
DenseGrid DenseGridFor(int side, std::int32_t dotSize);

// The sparse pair's grid at an image size: `cells` columns (and rows) of
// 4 x 4 pixels, one more than it takes to cover the image, so that the second
// layer, two pixels up and left, covers it too; the first layer's band is
// cell columns bandFirst ... bandEnd - 1, the second's bandFirst ... bandEnd,
// at the thirds of the cells that cover the image.
struct SparseGrid {
    int cells;
    int bandFirst, bandEnd;
};
SparseGrid SparseGridFor(int side);

// With checks=strict: throws OutOfRangeError for the first value that cannot
// make a proper stimulus, before anything is painted. Nothing for "window".
void CheckDenseValues(const StereogramFields& f, int side, const Options& options);
void CheckSparseValues(const StereogramFields& f, bool secondLayerShifted, int side, const Options& options);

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

    std::vector<std::uint32_t> cellStreams;     // the dense pair's random streams, one per cell column
    std::vector<std::uint8_t> backgroundCells;  // the dense pair's cells of one row
    std::vector<std::uint8_t> regionCells;
    std::vector<std::uint8_t> jitterCodes;      // the sparse pair's codes, both layers'
    std::vector<std::uint16_t> dotCounts;       // the sparse pair's coverage counters, both images
    std::vector<std::uint32_t> wideDotCounts;   // the same, for grids whose dots could overflow 16 bits
};

// The painters paint at the images' own size, which both images share; the
// options say how (see options.h).

// The dense random-dot pair ("draw Julesz").
void drawJulesz(const FieldSource& fields, StimulusPair& images, RandomState& random, PainterScratch& scratch,
                const Options& options = {});

// The sparse jittered-dot pair ("draw sparse"); stimulusType is the selected
// item of the "type" group. Only "phantom (sparse)" leaves the second layer
// unshifted; any other value, one outside the group too, shifts both.
void drawSparse(const FieldSource& fields, StimulusType stimulusType, StimulusPair& images, RandomState& random,
                PainterScratch& scratch, const Options& options = {});

// The grey occluder over both images ("draw occluder") in the shape selected
// in the "occluder" group; a value outside the group paints nothing.
void drawOccluder(const FieldSource& fields, OccluderShape occluderShape, StimulusPair& images,
                  const Options& options = {});

}  // namespace stereopair
