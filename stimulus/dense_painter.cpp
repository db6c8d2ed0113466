#include <algorithm>
#include <cstring>
#include <vector>

#include "painters.h"
#include "rounding.h"

namespace stereopair {

namespace {

// Cell tables of one action, 1 standing for 255. Stored row of cells by row of
// cells ([c][r]) so that painting a pixel row reads them in order.
struct CellTables {
    std::vector<std::uint8_t> background;
    std::vector<std::uint8_t> region;
};

constexpr std::size_t kRowBytes = sizeof(Pixel) * kImageSide;

void FillRun(Pixel* row, std::int64_t x0, std::int64_t x1, Pixel value) {
    x0 = std::max<std::int64_t>(x0, 0);
    x1 = std::min<std::int64_t>(x1, kImageSide);
    for (std::int64_t x = x0; x < x1; ++x) row[x] = value;
}

// The background cells tile both images edge to edge, so each band of pixel
// rows is painted once into the left image and copied into the right one.
void PaintBackground(StimulusPair& images, const std::uint8_t* cells, int n, int dotSize) {
    const Pixel black = PixelFromColor(GrayColor(0));
    const Pixel white = PixelFromColor(GrayColor(255));
    for (int c = 0; c < n && c * dotSize < kImageSide; ++c) {
        const int y0 = c * dotSize;
        const int y1 = std::min(y0 + dotSize, kImageSide);
        Pixel* row = images.left.row(y0);
        const std::uint8_t* rowCells = cells + static_cast<std::size_t>(c) * n;
        if (dotSize == 1) {
            for (int x = 0; x < kImageSide; ++x) row[x] = rowCells[x] ? white : black;
        } else {
            for (int r = 0, x0 = 0; x0 < kImageSide; ++r, x0 += dotSize)
                FillRun(row, x0, x0 + dotSize, rowCells[r] ? white : black);
        }
        for (int y = y0 + 1; y < y1; ++y) std::memcpy(images.left.row(y), row, kRowBytes);
        std::memcpy(images.right.row(y0), row, kRowBytes * static_cast<std::size_t>(y1 - y0));
    }
}

// The central square and its flank in one image: cell columns rFirst ... rLast
// over cell rows cFirst ... cLast, shifted by `shift`; columns in
// squareFirst ... squareLast are black or cyan, the others black or red.
struct RegionPlacement {
    int rFirst, rLast, cFirst, cLast, squareFirst, squareLast;
    std::int64_t shift;
};

void PaintRegion(StimulusImage& image, const std::uint8_t* cells, int n, int dotSize, const RegionPlacement& at) {
    const Pixel black = PixelFromColor(kBlack);
    const Pixel cyan = PixelFromColor(CyanColor(255));
    const Pixel red = PixelFromColor(RedColor(255));
    for (int c = at.cFirst; c <= at.cLast && c * dotSize < kImageSide; ++c) {
        const int y0 = c * dotSize;
        const int y1 = std::min(y0 + dotSize, kImageSide);
        Pixel* row = image.row(y0);
        const std::uint8_t* rowCells = cells + static_cast<std::size_t>(c) * n;
        for (int r = at.rFirst; r <= at.rLast; ++r) {
            const std::int64_t x0 = static_cast<std::int64_t>(r) * dotSize + at.shift;
            const Pixel lit = (r >= at.squareFirst && r <= at.squareLast) ? cyan : red;
            FillRun(row, x0, x0 + dotSize, rowCells[r] ? lit : black);
        }
        // The cells of a row are adjacent, so the painted run is one span.
        const std::int64_t spanLeft =
            std::clamp<std::int64_t>(static_cast<std::int64_t>(at.rFirst) * dotSize + at.shift, 0, kImageSide);
        const std::int64_t spanRight =
            std::clamp<std::int64_t>(static_cast<std::int64_t>(at.rLast + 1) * dotSize + at.shift, 0, kImageSide);
        if (spanLeft >= spanRight) continue;
        for (int y = y0 + 1; y < y1; ++y)
            std::memcpy(image.row(y) + spanLeft, row + spanLeft, sizeof(Pixel) * static_cast<std::size_t>(spanRight - spanLeft));
    }
}

// CellCount 0 (a DotSize of 600 or more, or -600 or less): cell (0, 0) is the
// whole background and the whole square, with no flank. The dot may reach the
// 32-bit limits, so it goes through PaintDot's wrapped corners.
void PaintSingleCell(StimulusPair& images, const CellTables& tables, const StereogramFields& f) {
    const std::int32_t background = tables.background[0] ? 255 : 0;
    const std::int32_t region = tables.region[0] ? 255 : 0;
    PaintDot(images.left, 0, 0, f.dotSize, GrayColor(background));
    PaintDot(images.right, 0, 0, f.dotSize, GrayColor(background));
    PaintDot(images.left, -f.halfDisparity, 0, f.dotSize, CyanColor(region));
    PaintDot(images.right, f.halfDisparity, 0, f.dotSize, CyanColor(region));
}

}  // namespace

void drawJulesz(const FieldSource& fields, StimulusPair& images, RandomState& random) {
    images.left.setPenStyle(PenStyle::Solid);
    images.right.setPenStyle(PenStyle::Solid);
    const StereogramFields f = ReadStereogramFields(fields);
    ClearStimulus(images);

    const std::int64_t cellCount = RoundHalfEven(kImageSide, f.dotSize);
    if (cellCount < 0) return;
    const int n = static_cast<int>(cellCount) + 1;

    thread_local CellTables tables;
    const std::size_t cellTotal = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    tables.background.resize(cellTotal);
    tables.region.resize(cellTotal);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            const std::size_t at = static_cast<std::size_t>(c) * n + r;
            tables.background[at] = static_cast<std::uint8_t>(RandomBelow(random, 2));
            tables.region[at] = static_cast<std::uint8_t>(RandomBelow(random, 2));
        }
    }

    if (cellCount == 0) {
        PaintSingleCell(images, tables, f);
        return;
    }

    // From here 1 <= DotSize <= 599, so no coordinate comes near the 32-bit limits.
    const int regionLow = static_cast<int>(RoundHalfEven(static_cast<std::int32_t>(cellCount), 3));
    const int regionHigh = static_cast<int>(RoundHalfEven(static_cast<std::int32_t>(2 * cellCount), 3));
    const int lastCell = n - 1;
    PaintBackground(images, tables.background.data(), n, f.dotSize);
    PaintRegion(images.left, tables.region.data(), n, f.dotSize,
                {regionLow, std::min(regionHigh + 2, lastCell), regionLow, regionHigh, regionLow, regionHigh,
                 -static_cast<std::int64_t>(f.halfDisparity)});
    PaintRegion(images.right, tables.region.data(), n, f.dotSize,
                {std::max(regionLow - 2, 0), regionHigh, regionLow, regionHigh, regionLow, regionHigh,
                 static_cast<std::int64_t>(f.halfDisparity)});
}

}  // namespace stereopair
