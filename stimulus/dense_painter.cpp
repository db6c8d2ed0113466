#include <algorithm>
#include <cstring>
#include <vector>

#include "painters.h"
#include "rounding.h"

namespace stereopair {

namespace {

void FillRun(Pixel* row, std::int64_t x0, std::int64_t x1, int side, Pixel value) {
    x0 = std::max<std::int64_t>(x0, 0);
    x1 = std::min<std::int64_t>(x1, side);
    for (std::int64_t x = x0; x < x1; ++x) row[x] = value;
}

// Cell tables hold 1 for 255 and are stored row of cells by row of cells
// ([row][column]), so that painting a pixel row reads them in order.
const std::uint8_t* CellRow(const std::vector<std::uint8_t>& cells, int n, int row) {
    return cells.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(n);
}

// The background cells tile both images edge to edge, so each band of pixel
// rows is painted once into the left image and copied into the right one.
void PaintBackground(StimulusPair& images, const std::vector<std::uint8_t>& cells, int n, int dotSize) {
    const Pixel black = PixelFromColor(GrayColor(0));
    const Pixel white = PixelFromColor(GrayColor(255));
    const int side = images.left.side();
    const std::size_t rowBytes = sizeof(Pixel) * static_cast<std::size_t>(side);
    for (int row = 0; row < n && row * dotSize < side; ++row) {
        const int y0 = row * dotSize;
        const int y1 = std::min(y0 + dotSize, side);
        Pixel* pixels = images.left.row(y0);
        const std::uint8_t* rowCells = CellRow(cells, n, row);
        if (dotSize == 1) {
            for (int x = 0; x < side; ++x) pixels[x] = rowCells[x] ? white : black;
        } else {
            for (int column = 0, x0 = 0; x0 < side; ++column, x0 += dotSize)
                FillRun(pixels, x0, x0 + dotSize, side, rowCells[column] ? white : black);
        }
        for (int y = y0 + 1; y < y1; ++y) std::memcpy(images.left.row(y), pixels, rowBytes);
        std::memcpy(images.right.row(y0), pixels, rowBytes * static_cast<std::size_t>(y1 - y0));
    }
}

// The central square and its flank in one image: cell columns firstColumn ...
// lastColumn over cell rows firstRow ... lastRow, shifted by `shift`; columns
// from firstSquareColumn to lastSquareColumn are black or cyan, the others
// black or red; with the square plain, all are black or white.
struct RegionPlacement {
    int firstColumn, lastColumn;
    int firstRow, lastRow;
    int firstSquareColumn, lastSquareColumn;
    std::int64_t shift;
};

void PaintRegion(StimulusImage& image, const std::vector<std::uint8_t>& cells, int n, int dotSize,
                 const RegionPlacement& at, SquareMarking marking) {
    const bool marked = marking == SquareMarking::Marked;
    const Pixel black = PixelFromColor(kBlack);
    const Pixel cyan = PixelFromColor(marked ? CyanColor(255) : GrayColor(255));
    const Pixel red = PixelFromColor(marked ? RedColor(255) : GrayColor(255));
    const int side = image.side();
    for (int row = at.firstRow; row <= at.lastRow && row * dotSize < side; ++row) {
        const int y0 = row * dotSize;
        const int y1 = std::min(y0 + dotSize, side);
        Pixel* pixels = image.row(y0);
        const std::uint8_t* rowCells = CellRow(cells, n, row);
        for (int column = at.firstColumn; column <= at.lastColumn; ++column) {
            const std::int64_t x0 = static_cast<std::int64_t>(column) * dotSize + at.shift;
            const bool square = column >= at.firstSquareColumn && column <= at.lastSquareColumn;
            FillRun(pixels, x0, x0 + dotSize, side, rowCells[column] ? (square ? cyan : red) : black);
        }
        // The cells of a row are adjacent, so the painted run is one span.
        const std::int64_t spanLeft = std::clamp<std::int64_t>(
            static_cast<std::int64_t>(at.firstColumn) * dotSize + at.shift, 0, side);
        const std::int64_t spanRight = std::clamp<std::int64_t>(
            static_cast<std::int64_t>(at.lastColumn + 1) * dotSize + at.shift, 0, side);
        if (spanLeft >= spanRight) continue;
        for (int y = y0 + 1; y < y1; ++y)
            std::memcpy(image.row(y) + spanLeft, pixels + spanLeft,
                        sizeof(Pixel) * static_cast<std::size_t>(spanRight - spanLeft));
    }
}

// CellCount 0 (a DotSize of twice the image's side or more, or as much
// below 0): cell (0, 0) is the whole background and the whole square, with no
// flank. The dot may reach the 32-bit limits, so it goes through PaintDot's
// wrapped corners.
void PaintSingleCell(StimulusPair& images, const PainterScratch& tables, const StereogramFields& f,
                     SquareMarking marking) {
    const std::int32_t background = tables.backgroundCells[0] ? 255 : 0;
    const std::int32_t region = tables.regionCells[0] ? 255 : 0;
    const ColorValue square = marking == SquareMarking::Marked ? CyanColor(region) : GrayColor(region);
    PaintDot(images.left, 0, 0, f.dotSize, GrayColor(background));
    PaintDot(images.right, 0, 0, f.dotSize, GrayColor(background));
    PaintDot(images.left, f.leftShift, 0, f.dotSize, square);
    PaintDot(images.right, f.rightShift, 0, f.dotSize, square);
}

}  // namespace

void drawJulesz(const FieldSource& fields, StimulusPair& images, RandomState& random, PainterScratch& scratch,
                const Options& options) {
    images.left.setPenStyle(PenStyle::Solid);
    images.right.setPenStyle(PenStyle::Solid);
    const StereogramFields f = ReadStereogramFields(fields, options.disparitySplit);
    const int side = images.left.side();
    CheckDenseValues(f, side, options);
    ClearStimulus(images);

    const std::int64_t cellCount = RoundHalfEven(side, f.dotSize);
    if (cellCount < 0) return;
    const int n = static_cast<int>(cellCount) + 1;

    std::vector<std::uint8_t>& background = scratch.backgroundCells;
    std::vector<std::uint8_t>& region = scratch.regionCells;
    const std::size_t cellTotal = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    background.resize(cellTotal);
    region.resize(cellTotal);
    for (int column = 0; column < n; ++column) {
        for (int row = 0; row < n; ++row) {
            const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(n) + column;
            background[at] = static_cast<std::uint8_t>(RandomBelow(random, 2));
            region[at] = static_cast<std::uint8_t>(RandomBelow(random, 2));
        }
    }

    if (cellCount == 0) {
        PaintSingleCell(images, scratch, f, options.square);
        return;
    }

    // From here 1 <= DotSize < 2 x side, so no coordinate comes near the 32-bit limits.
    const DenseGrid grid = DenseGridFor(side, f.dotSize);
    const int regionLow = grid.regionLow;
    const int regionHigh = grid.regionHigh;
    const int lastCell = n - 1;
    PaintBackground(images, background, n, f.dotSize);
    PaintRegion(images.left, region, n, f.dotSize,
                {.firstColumn = regionLow,
                 .lastColumn = std::min(regionHigh + 2, lastCell),
                 .firstRow = regionLow,
                 .lastRow = regionHigh,
                 .firstSquareColumn = regionLow,
                 .lastSquareColumn = regionHigh,
                 .shift = f.leftShift},
                options.square);
    PaintRegion(images.right, region, n, f.dotSize,
                {.firstColumn = std::max(regionLow - 2, 0),
                 .lastColumn = regionHigh,
                 .firstRow = regionLow,
                 .lastRow = regionHigh,
                 .firstSquareColumn = regionLow,
                 .lastSquareColumn = regionHigh,
                 .shift = f.rightShift},
                options.square);
}

}  // namespace stereopair
