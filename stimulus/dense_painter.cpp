#include <algorithm>
#include <iterator>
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

// `on` for a cell of 1, `off` for 0, by masks: the cells are random, so a
// branch on them would be mispredicted half the time.
constexpr Pixel Pick(std::uint32_t cell, Pixel on, Pixel off) { return off ^ ((on ^ off) & (0u - cell)); }

// The central square and its flank in one image: cell columns firstColumn ...
// lastColumn, shifted by `shift`; columns from firstSquareColumn to
// lastSquareColumn are black or cyan, the others black or red; with the
// square plain, all are black or white.
struct RegionPlacement {
    int firstColumn, lastColumn;
    int firstSquareColumn, lastSquareColumn;
    std::int64_t shift;
};

struct RegionColors {
    Pixel black, square, flank;
};

// Columns first ... last of one pixel row of dots of size 1, clipped.
void PaintUnitCells(Pixel* row, const std::uint8_t* cells, int first, int last, std::int64_t shift, int side,
                    Pixel black, Pixel on) {
    const std::int64_t lo = std::max<std::int64_t>(first, -shift);
    const std::int64_t hi = std::min<std::int64_t>(last, side - 1 - shift);
    for (std::int64_t column = lo; column <= hi; ++column) row[column + shift] = Pick(cells[column], on, black);
}

// One pixel row of the region's cells; `cells` is indexed by cell column.
// Cells of kSide pixels (dotSize when kSide is 0) that lie wholly inside the
// row are written without clipping.
template <int kSide>
void PaintRegionRow(Pixel* row, const std::uint8_t* cells, int dotSize, int side, const RegionPlacement& at,
                    const RegionColors& colors) {
    const int d = kSide > 0 ? kSide : dotSize;
    if (d == 1) {
        const int squareFirst = std::max(at.firstColumn, at.firstSquareColumn);
        const int squareLast = std::min(at.lastColumn, at.lastSquareColumn);
        PaintUnitCells(row, cells, at.firstColumn, std::min(at.lastColumn, squareFirst - 1), at.shift, side,
                       colors.black, colors.flank);
        PaintUnitCells(row, cells, squareFirst, squareLast, at.shift, side, colors.black, colors.square);
        PaintUnitCells(row, cells, std::max(at.firstColumn, squareLast + 1), at.lastColumn, at.shift, side,
                       colors.black, colors.flank);
        return;
    }
    auto colorOf = [&](int column) {
        const bool square = column >= at.firstSquareColumn && column <= at.lastSquareColumn;
        return Pick(cells[column], square ? colors.square : colors.flank, colors.black);
    };
    // Columns insideFirst ... insideLast: 0 <= column * d + shift and column * d + shift + d <= side.
    std::int64_t insideFirst = std::max<std::int64_t>(at.firstColumn, at.shift >= 0 ? 0 : (-at.shift + d - 1) / d);
    const std::int64_t room = side - d - at.shift;
    std::int64_t insideLast = room < 0 ? -1 : std::min<std::int64_t>(at.lastColumn, room / d);
    if (insideFirst > insideLast) insideFirst = at.lastColumn + 1, insideLast = at.lastColumn;
    auto clipped = [&](std::int64_t column) {
        const std::int64_t x0 = column * d + at.shift;
        FillRun(row, x0, x0 + d, side, colorOf(static_cast<int>(column)));
    };
    for (std::int64_t column = at.firstColumn; column < insideFirst; ++column) clipped(column);
    for (std::int64_t column = insideFirst; column <= insideLast; ++column) {
        const Pixel value = colorOf(static_cast<int>(column));
        Pixel* const run = row + (column * d + at.shift);
        for (int k = 0; k < d; ++k) run[k] = value;
    }
    for (std::int64_t column = insideLast + 1; column <= at.lastColumn; ++column) clipped(column);
}

// One pixel row of background cells of `dotSize` pixels, kSide of them when
// kSide is not 0: the cells that lie wholly inside are written without
// clipping, in runs whose length the compiler knows.
template <int kSide>
void PaintBackgroundRow(Pixel* row, const std::uint8_t* cells, int dotSize, int side, Pixel white, Pixel black) {
    const int d = kSide > 0 ? kSide : dotSize;
    const int whole = side / d;
    for (int column = 0; column < whole; ++column) {
        const Pixel value = Pick(cells[column], white, black);
        for (int k = 0; k < d; ++k) row[column * d + k] = value;
    }
    FillRun(row, static_cast<std::int64_t>(whole) * d, static_cast<std::int64_t>(whole + 1) * d, side,
            Pick(cells[whole], white, black));
}

// The row painters by dot size; index 0 and the last entry take any dot size.
struct RowPainters {
    void (*background)(Pixel*, const std::uint8_t*, int, int, Pixel, Pixel);
    void (*region)(Pixel*, const std::uint8_t*, int, int, const RegionPlacement&, const RegionColors&);
};
template <int kSide>
constexpr RowPainters kRowPaintersOf{&PaintBackgroundRow<kSide>, &PaintRegionRow<kSide>};
constexpr RowPainters kRowPainters[] = {kRowPaintersOf<0>, kRowPaintersOf<1>, kRowPaintersOf<2>, kRowPaintersOf<3>,
                                        kRowPaintersOf<4>, kRowPaintersOf<5>, kRowPaintersOf<6>, kRowPaintersOf<7>,
                                        kRowPaintersOf<8>, kRowPaintersOf<0>};

// CellCount 0 (a DotSize of twice the image's side or more, or as much
// below 0): cell (0, 0) is the whole background and the whole square, with no
// flank. The dot may reach the 32-bit limits, so it goes through PaintDot's
// wrapped corners.
void PaintSingleCell(StimulusPair& images, RandomState& random, const StereogramFields& f, SquareMarking marking) {
    const std::int32_t background = RandomBelow(random, 2) ? 255 : 0;
    const std::int32_t region = RandomBelow(random, 2) ? 255 : 0;
    const ColorValue square = marking == SquareMarking::Marked ? CyanColor(region) : GrayColor(region);
    PaintDot(images.left, 0, 0, f.dotSize, GrayColor(background));
    PaintDot(images.right, 0, 0, f.dotSize, GrayColor(background));
    PaintDot(images.left, f.leftShift, 0, f.dotSize, square);
    PaintDot(images.right, f.rightShift, 0, f.dotSize, square);
}

}  // namespace

// The draws go cell column by cell column, down each column, background and
// region alternating; the pixels go row by row. So the painter keeps one
// generator stream per cell column, each 2 x cells draws ahead of the one
// on its left: the streams give a whole row of cells at once, side by side,
// and two steps take each of them to the next row. Every pixel row is then
// made once in both images, the region's span laid over each while the row
// is in the cache, and the row copied down its cell's other pixel rows.
void drawJulesz(const FieldSource& fields, StimulusPair& images, RandomState& random, PainterScratch& scratch,
                const Options& options) {
    images.left.setPenStyle(PenStyle::Solid);
    images.right.setPenStyle(PenStyle::Solid);
    const StereogramFields f = ReadStereogramFields(fields, options.disparitySplit);
    const int side = images.left.side();
    CheckDenseValues(f, side, options);
    if (f.dotSize <= 0 || RoundHalfEven(side, f.dotSize) == 0) {
        // No cells, one, or a DotSize of 0, whose division fails after the clear.
        ClearStimulus(images);
        const std::int64_t cellCount = RoundHalfEven(side, f.dotSize);
        if (cellCount == 0) PaintSingleCell(images, random, f, options.square);
        return;
    }

    // From here 1 <= DotSize < 2 x side, so no coordinate but the shifted ones
    // comes near the 32-bit limits, and the cells cover both images: at least
    // side + DotSize / 2 pixels along each axis. Every cleared pixel would be
    // painted over, so only the clear's painting state is taken.
    const int n = static_cast<int>(RoundHalfEven(side, f.dotSize)) + 1;
    const int d = f.dotSize;
    const DenseGrid grid = DenseGridFor(side, d);
    const int lastCell = n - 1;
    const bool marked = options.square == SquareMarking::Marked;
    const RegionColors colors{PixelFromColor(kBlack), PixelFromColor(marked ? CyanColor(255) : GrayColor(255)),
                              PixelFromColor(marked ? RedColor(255) : GrayColor(255))};
    const RegionPlacement leftAt{.firstColumn = grid.regionLow,
                                 .lastColumn = std::min(grid.regionHigh + 2, lastCell),
                                 .firstSquareColumn = grid.regionLow,
                                 .lastSquareColumn = grid.regionHigh,
                                 .shift = f.leftShift};
    const RegionPlacement rightAt{.firstColumn = std::max(grid.regionLow - 2, 0),
                                  .lastColumn = grid.regionHigh,
                                  .firstSquareColumn = grid.regionLow,
                                  .lastSquareColumn = grid.regionHigh,
                                  .shift = f.rightShift};
    const int regionFirst = std::min(leftAt.firstColumn, rightAt.firstColumn);
    const int regionLast = std::max(leftAt.lastColumn, rightAt.lastColumn);

    // streams[r]: the state of cell (r, c)'s background draw, c the current row.
    std::vector<std::uint32_t>& streams = scratch.cellStreams;
    streams.resize(static_cast<std::size_t>(n));
    const RandomJump nextColumn = JumpOf(2 * static_cast<std::uint64_t>(n));
    streams[0] = JumpOf(1)(random.value);
    for (int r = 1; r < n; ++r) streams[r] = nextColumn(streams[r - 1]);
    std::vector<std::uint8_t>& background = scratch.backgroundCells;
    std::vector<std::uint8_t>& region = scratch.regionCells;
    background.resize(static_cast<std::size_t>(n));
    region.resize(static_cast<std::size_t>(n));
    TakeClearedState(images);

    const Pixel black = PixelFromColor(GrayColor(0));
    const Pixel white = PixelFromColor(GrayColor(255));
    const std::size_t rowBytes = sizeof(Pixel) * static_cast<std::size_t>(side);
    constexpr RandomJump kStep = JumpOf(1);
    constexpr RandomJump kNextRow = JumpOf(2);
    std::uint32_t* const states = streams.data();
    const RowPainters& painters =
        kRowPainters[std::min<std::size_t>(static_cast<std::size_t>(d), std::size(kRowPainters) - 1)];
    for (int row = 0; row < n && row * d < side; ++row) {
        const int y0 = row * d;
        const int y1 = std::min(y0 + d, side);
        Pixel* const left = images.left.row(y0);
        Pixel* const right = images.right.row(y0);
        if (d == 1) {
            for (int x = 0; x < side; ++x) right[x] = left[x] = Pick(states[x] >> 31, white, black);
        } else {
            std::uint8_t* const cells = background.data();
            for (int r = 0; r < n; ++r) cells[r] = static_cast<std::uint8_t>(states[r] >> 31);
            painters.background(left, cells, d, side, white, black);
            std::memcpy(right, left, rowBytes);
        }
        if (row >= grid.regionLow && row <= grid.regionHigh) {
            std::uint8_t* const cells = region.data();
            for (int r = regionFirst; r <= regionLast; ++r) cells[r] = static_cast<std::uint8_t>(kStep(states[r]) >> 31);
            painters.region(left, cells, d, side, leftAt, colors);
            painters.region(right, cells, d, side, rightAt, colors);
        }
        for (int r = 0; r < n; ++r) states[r] = kNextRow(states[r]);
        for (int y = y0 + 1; y < y1; ++y) {
            std::memcpy(images.left.row(y), left, rowBytes);
            std::memcpy(images.right.row(y), right, rowBytes);
        }
    }
    random.value = JumpOf(2 * static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n))(random.value);
}

}  // namespace stereopair
