#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "painters.h"

namespace stereopair {

namespace {

// Dots up to this side are painted straight into the pixels, a few stores
// each, so their cost grows with the square of the side. The difference table
// costs about the same at every side, several times a small dot's cost; the
// two meet between sides 10 and 11 (bench/stimulus_bench, Sparse).
constexpr std::int32_t kLargestDirectDot = 10;

// Dot sizes 0 (no dot) to kLargestDirectDot; negative and larger ones take the
// table, which puts every dot through DotCoverage's wrapped corners.
bool PaintsDirectly(std::int32_t dotSize) { return dotSize >= 0 && dotSize <= kLargestDirectDot; }

// A layer's codes, cells x cells of them: [i][j], i the cell column.
struct JitterCodes {
    std::uint8_t* data;
    int cells;
};

void DrawCodes(JitterCodes codes, RandomState& random) {
    const std::size_t count = static_cast<std::size_t>(codes.cells) * static_cast<std::size_t>(codes.cells);
    DrawBelow(random, 16, codes.data, count);
}

// One layer: the grid offset by `offset` in both images, the dots of cell
// columns bandFirst ... bandLast shifted by leftShift in the left image and
// rightShift in the right one.
struct Layer {
    std::int32_t offset;
    int bandFirst, bandLast;
    std::int32_t leftShift, rightShift;
};

// ---- Small dots, painted directly ----

// A dot's place inside its cell, as a step through the pixels of an image of
// side `side`.
std::array<int, 16> JitterSteps(int side) {
    std::array<int, 16> steps{};
    for (int code = 0; code < 16; ++code) steps[static_cast<std::size_t>(code)] = code / 4 * side + code % 4;
    return steps;
}

// One cell column's dots in one image, the column's left edge at x0 (the exact
// sum, before any wrap). While no corner sum wraps, a dot is the kSide square
// at (x, y) clipped to the image; the dots of the column that lie wholly inside
// are written without clipping.
template <int kSide>
void PaintColumn(StimulusImage& image, const std::uint8_t* codes, int cells, const std::array<int, 16>& steps,
                 std::int64_t x0, std::int32_t offset, Pixel value) {
    constexpr std::int64_t kLowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kHighest = std::numeric_limits<std::int32_t>::max();
    const int side = image.side();
    if (x0 < kLowest || x0 + 3 + kSide + 1 > kHighest) {
        // Some corner wraps: the full rule, dot by dot.
        for (int j = 0; j < cells; ++j) {
            const auto x = static_cast<std::int32_t>(static_cast<std::uint32_t>(x0 + codes[j] % 4));
            image.fill(DotCoverage(x, 4 * j + codes[j] / 4 + offset, kSide, side), value);
        }
        return;
    }
    if (x0 + 3 + kSide <= 0 || x0 >= side) return;  // the whole column lies off the image

    const int x = static_cast<int>(x0);
    auto paintClipped = [&](int j) {
        const int y = 4 * j + codes[j] / 4 + offset;
        image.fill({std::max(x + codes[j] % 4, 0), std::max(y, 0), std::min(x + codes[j] % 4 + kSide, side),
                    std::min(y + kSide, side)},
                   value);
    };
    if (x0 < 0 || x0 + 3 + kSide > side) {
        for (int j = 0; j < cells; ++j) paintClipped(j);
        return;
    }
    // Cell rows whose dots lie inside the image whatever their code.
    const int jFirst = offset >= 0 ? 0 : (3 - offset) / 4;
    const int jLast = std::min((side - 3 - kSide - offset) / 4, cells - 1);
    for (int j = 0; j < jFirst; ++j) paintClipped(j);
    Pixel* const cellTop = image.row(4 * jFirst + offset) + x;
    const std::ptrdiff_t cellStep = std::ptrdiff_t{4} * side;
    for (int j = jFirst; j <= jLast; ++j) {
        Pixel* const dot = cellTop + (j - jFirst) * cellStep + steps[codes[j]];
        for (int row = 0; row < kSide; ++row) std::fill_n(dot + row * side, kSide, value);
    }
    for (int j = jLast + 1; j < cells; ++j) paintClipped(j);
}

template <int kSide>
void PaintLayer(JitterCodes codes, const Layer& layer, StimulusPair& images) {
    if constexpr (kSide > 0) {
        const Pixel value = images.left.fillPixel();
        const std::array<int, 16> steps = JitterSteps(images.left.side());
        const int cells = codes.cells;
        for (int i = 0; i < cells; ++i) {
            const bool band = i >= layer.bandFirst && i <= layer.bandLast;
            const std::int64_t x0 = 4 * i + layer.offset;
            const std::uint8_t* column = codes.data + static_cast<std::size_t>(i) * static_cast<std::size_t>(cells);
            PaintColumn<kSide>(images.left, column, cells, steps, x0 + (band ? layer.leftShift : 0), layer.offset,
                               value);
            PaintColumn<kSide>(images.right, column, cells, steps, x0 + (band ? layer.rightShift : 0), layer.offset,
                               value);
        }
    }
}

using LayerPainter = void (*)(JitterCodes, const Layer&, StimulusPair&);

template <std::size_t... kSides>
constexpr std::array<LayerPainter, sizeof...(kSides)> DirectPainters(std::index_sequence<kSides...>) {
    return {&PaintLayer<static_cast<int>(kSides)>...};
}

// ---- Other dots, counted in a difference table ----

// Every dot of the action is black on an image that starts white with a black
// frame, so the result is the union of the dots whatever their order. The
// union is counted with a two-dimensional difference table: constant work per
// dot at any dot size, then one pass over the pixels. The counters wrap: every
// partial sum taken on the way is a difference of two counts of dots over a
// pixel, so the sums are exact while the signed type holds every dot of the
// action for one image (11,552 at the window's size, so 16 bits there).
template <typename Count>
class DotUnion {
public:
    // side x side counters from `counts` on, all zero.
    DotUnion(Count* counts, int side) : counts_(counts), side_(side) {}

    // Corners on the right or bottom edge of the image are left out: no pixel
    // sum reaches them, and large dots all share them, which would chain every
    // update through the same few counters.
    void add(const PixelRect& r) {
        if (r.empty()) return;
        counts_[index(r.left, r.top)] += 1;
        if (r.right < side_) counts_[index(r.right, r.top)] -= 1;
        if (r.bottom < side_) {
            counts_[index(r.left, r.bottom)] -= 1;
            if (r.right < side_) counts_[index(r.right, r.bottom)] += 1;
        }
    }

    void paint(StimulusImage& image, Pixel value, std::vector<Count>& columnSums) const {
        columnSums.assign(static_cast<std::size_t>(side_), 0);
        for (int y = 0; y < side_; ++y) {
            const Count* counts = &counts_[index(0, y)];
            for (int x = 0; x < side_; ++x) columnSums[x] = static_cast<Count>(columnSums[x] + counts[x]);
            Pixel* row = image.row(y);
            Count covering = 0;
            for (int x = 0; x < side_; ++x) {
                covering = static_cast<Count>(covering + columnSums[x]);
                if (static_cast<std::make_signed_t<Count>>(covering) > 0) row[x] = value;
            }
        }
    }

private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(side_) + static_cast<std::size_t>(x);
    }
    Count* counts_;
    int side_;
};

template <typename Count>
void CountLayer(JitterCodes codes, const Layer& layer, std::int32_t dotSize, DotUnion<Count>& left,
                DotUnion<Count>& right, int side) {
    const int cells = codes.cells;
    for (int i = 0; i < cells; ++i) {
        const bool band = i >= layer.bandFirst && i <= layer.bandLast;
        const std::int32_t leftShift = band ? layer.leftShift : 0;
        const std::int32_t rightShift = band ? layer.rightShift : 0;
        const std::uint8_t* column = codes.data + static_cast<std::size_t>(i) * static_cast<std::size_t>(cells);
        for (int j = 0; j < cells; ++j) {
            const int code = column[j];
            const std::int32_t x = 4 * i + code % 4 + layer.offset;
            const std::int32_t y = 4 * j + code / 4 + layer.offset;
            left.add(DotCoverage(AddWrapped(x, leftShift), y, dotSize, side));
            right.add(DotCoverage(AddWrapped(x, rightShift), y, dotSize, side));
        }
    }
}

// The table's counters, both images', side by side in one block.
template <typename Count>
class CountedDots {
public:
    CountedDots(std::vector<Count>& counts, int side) : side_(side), pixels_(static_cast<std::size_t>(side) * side) {
        counts.assign(2 * pixels_, 0);
        counts_ = counts.data();
    }
    void add(JitterCodes codes, const Layer& layer, std::int32_t dotSize) {
        DotUnion<Count> left(counts_, side_), right(counts_ + pixels_, side_);
        CountLayer(codes, layer, dotSize, left, right, side_);
    }
    void paint(StimulusPair& images) const {
        std::vector<Count> columnSums;
        DotUnion<Count>(counts_, side_).paint(images.left, images.left.fillPixel(), columnSums);
        DotUnion<Count>(counts_ + pixels_, side_).paint(images.right, images.right.fillPixel(), columnSums);
    }

private:
    int side_;
    std::size_t pixels_;
    Count* counts_ = nullptr;
};

// ---- The action's dots ----

// How the dots of one action become pixels, by the method its dot size
// takes: directly, or counted in 16-bit counters while the action's dots
// for one image fit their signed range, else in 32-bit ones.
class SparseDots {
public:
    SparseDots(std::int32_t dotSize, int cells, int side, PainterScratch& scratch) : dotSize_(dotSize) {
        if (PaintsDirectly(dotSize_)) return;
        const std::int64_t dots = 2 * static_cast<std::int64_t>(cells) * cells;
        if (dots <= std::numeric_limits<std::int16_t>::max())
            narrow_.emplace(scratch.dotCounts, side);
        else
            wide_.emplace(scratch.wideDotCounts, side);
    }

    void addLayer(JitterCodes codes, const Layer& layer, StimulusPair& images) {
        static constexpr auto kDirect = DirectPainters(std::make_index_sequence<kLargestDirectDot + 1>());
        if (PaintsDirectly(dotSize_)) {
            kDirect[static_cast<std::size_t>(dotSize_)](codes, layer, images);
            return;
        }
        if (narrow_) narrow_->add(codes, layer, dotSize_);
        else wide_->add(codes, layer, dotSize_);
    }

    void finish(StimulusPair& images) const {
        if (narrow_) narrow_->paint(images);
        if (wide_) wide_->paint(images);
    }

private:
    std::int32_t dotSize_;
    std::optional<CountedDots<std::uint16_t>> narrow_;
    std::optional<CountedDots<std::uint32_t>> wide_;
};

}  // namespace

void drawSparse(const FieldSource& fields, StimulusType stimulusType, StimulusPair& images, RandomState& random,
                PainterScratch& scratch, const Options& options) {
    images.left.setPenStyle(PenStyle::Solid);
    images.right.setPenStyle(PenStyle::Solid);
    const StereogramFields f = ReadStereogramFields(fields, options.disparitySplit);
    const int side = images.left.side();
    // "phantom (sparse)" leaves the second layer unshifted.
    const bool secondShifted = stimulusType != StimulusType::PhantomSparse;
    CheckSparseValues(f, secondShifted, side, options);
    ClearStimulus(images);
    images.left.setFillColor(kBlack);
    images.right.setFillColor(kBlack);

    const SparseGrid grid = SparseGridFor(side);
    scratch.jitterCodes.resize(static_cast<std::size_t>(grid.cells) * static_cast<std::size_t>(grid.cells));
    const JitterCodes codes{scratch.jitterCodes.data(), grid.cells};
    SparseDots dots(f.dotSize, grid.cells, side, scratch);

    DrawCodes(codes, random);
    dots.addLayer(codes, {0, grid.bandFirst, grid.bandEnd - 1, f.leftShift, f.rightShift}, images);
    DrawCodes(codes, random);
    dots.addLayer(codes,
                  {-2, grid.bandFirst, grid.bandEnd, secondShifted ? f.leftShift : 0, secondShifted ? f.rightShift : 0},
                  images);

    dots.finish(images);
}

}  // namespace stereopair
