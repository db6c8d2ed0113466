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

// Both layers' dots, cell row by cell row down both images, each image's rows
// cleared just before the first dot that reaches them: one walk down the
// memory of each image, the rows in work few enough to stay in the caches.
// A dot is the kSide square at (x, y) clipped to the image while no corner sum
// wraps; dots that lie wholly inside are written without clipping, the
// others, wrapped ones too, go through DotCoverage.
template <int kSide>
void PaintLayersDirectly(const JitterCodes (&codes)[2], const Layer (&layers)[2], StimulusPair& images) {
    constexpr std::int64_t kLowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kHighest = std::numeric_limits<std::int32_t>::max();
    const int side = images.left.side();
    const int cells = codes[0].cells;
    const Pixel value = images.left.fillPixel();
    const std::array<int, 16> steps = JitterSteps(side);
    int cleared = 0;
    for (int j = 0; j < cells; ++j) {
        // The lowest row a dot of this cell row can reach, over both layers.
        const int reach = std::min(4 * j + 3 + kSide, side);
        for (StimulusImage* image : {&images.left, &images.right}) PaintClearedRows(*image, cleared, reach);
        cleared = std::max(cleared, reach);
        if constexpr (kSide == 0) continue;
        for (int l = 0; l < 2; ++l) {
            const Layer& layer = layers[l];
            const std::uint8_t* const column = codes[l].data + j;
            const int top = 4 * j + layer.offset;
            const bool rowInside = top >= 0 && top + 3 + kSide <= side;
            for (StimulusImage* image : {&images.left, &images.right}) {
                const std::int32_t shift = image == &images.left ? layer.leftShift : layer.rightShift;
                auto codeAt = [&](int i) {
                    return column[static_cast<std::size_t>(i) * static_cast<std::size_t>(cells)];
                };
                // Any dot, by the full rule.
                auto paintEdge = [&](int i, std::int64_t x0) {
                    const bool wraps = x0 < kLowest || x0 + 3 + kSide + 1 > kHighest;
                    if (!wraps && (x0 + 3 + kSide <= 0 || x0 >= side)) return;  // off the image whatever its code
                    const int code = codeAt(i);
                    const auto x = static_cast<std::int32_t>(static_cast<std::uint32_t>(x0 + code % 4));
                    image->fill(DotCoverage(x, top + code / 4, kSide, side), value);
                };
                // Columns first ... last, shifted alike; those whose dots lie
                // inside whatever their code are written unclipped.
                auto paintColumns = [&](int first, int last, std::int64_t columnShift) {
                    const std::int64_t left = layer.offset + columnShift;  // x of column 0's cell
                    // Columns [insideFirst, insideLast]: x0 >= 0 and x0 + 3 + kSide <= side.
                    std::int64_t insideFirst = last + 1, insideLast = last;
                    const std::int64_t room = side - 3 - kSide - left;
                    if (rowInside && room >= 0) {
                        insideFirst = std::max<std::int64_t>(first, left >= 0 ? 0 : (-left + 3) / 4);
                        insideLast = std::min<std::int64_t>(last, room / 4);
                        if (insideFirst > insideLast) insideFirst = last + 1, insideLast = last;
                    }
                    for (int i = first; i < insideFirst; ++i) paintEdge(i, std::int64_t{4} * i + left);
                    if (insideFirst <= insideLast) {
                        Pixel* const rowStart = image->row(top);
                        for (auto i = static_cast<int>(insideFirst); i <= insideLast; ++i) {
                            Pixel* const dot = rowStart + (4 * i + left) + steps[codeAt(i)];
                            for (int r = 0; r < kSide; ++r) std::fill_n(dot + r * side, kSide, value);
                        }
                    }
                    for (auto i = static_cast<int>(insideLast + 1); i <= last; ++i)
                        paintEdge(i, std::int64_t{4} * i + left);
                };
                paintColumns(0, layer.bandFirst - 1, 0);
                paintColumns(layer.bandFirst, std::min(layer.bandLast, cells - 1), shift);
                paintColumns(layer.bandLast + 1, cells - 1, 0);
            }
        }
    }
    for (StimulusImage* image : {&images.left, &images.right}) PaintClearedRows(*image, cleared, side);
}

using LayersPainter = void (*)(const JitterCodes (&)[2], const Layer (&)[2], StimulusPair&);

template <std::size_t... kSides>
constexpr std::array<LayersPainter, sizeof...(kSides)> DirectPainters(std::index_sequence<kSides...>) {
    return {&PaintLayersDirectly<static_cast<int>(kSides)>...};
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

    // Every pixel, the cleared image's with the dots over it, so the image
    // needs no clear of its own.
    void paint(StimulusImage& image, Pixel value, std::vector<Count>& columnSums) const {
        columnSums.assign(static_cast<std::size_t>(side_), 0);
        const Pixel white = PixelFromColor(kWhite);
        const Pixel frame = PixelFromColor(kBlack);
        for (int y = 0; y < side_; ++y) {
            const Count* counts = &counts_[index(0, y)];
            for (int x = 0; x < side_; ++x) columnSums[x] = static_cast<Count>(columnSums[x] + counts[x]);
            Pixel* row = image.row(y);
            const Pixel inside = y == 0 || y == side_ - 1 ? frame : white;
            Count covering = 0;
            for (int x = 0; x < side_; ++x) {
                covering = static_cast<Count>(covering + columnSums[x]);
                row[x] = static_cast<std::make_signed_t<Count>>(covering) > 0 ? value : inside;
            }
            row[0] = frame;
            row[side_ - 1] = frame;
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
    // Row by row, so that the updates walk the table in order.
    const int cells = codes.cells;
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            const bool band = i >= layer.bandFirst && i <= layer.bandLast;
            const std::int32_t leftShift = band ? layer.leftShift : 0;
            const std::int32_t rightShift = band ? layer.rightShift : 0;
            const int code = codes.data[static_cast<std::size_t>(i) * static_cast<std::size_t>(cells) + j];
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

    // Every pixel of both images: the cleared pair with both layers' dots.
    void paint(const JitterCodes (&codes)[2], const Layer (&layers)[2], StimulusPair& images) {
        static constexpr auto kDirect = DirectPainters(std::make_index_sequence<kLargestDirectDot + 1>());
        if (PaintsDirectly(dotSize_)) {
            kDirect[static_cast<std::size_t>(dotSize_)](codes, layers, images);
            return;
        }
        for (int l = 0; l < 2; ++l) {
            if (narrow_) narrow_->add(codes[l], layers[l], dotSize_);
            else wide_->add(codes[l], layers[l], dotSize_);
        }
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
    // The painter clears every row itself, on its one way down the images.
    TakeClearedState(images);
    images.left.setFillColor(kBlack);
    images.right.setFillColor(kBlack);

    const SparseGrid grid = SparseGridFor(side);
    const std::size_t perLayer = static_cast<std::size_t>(grid.cells) * static_cast<std::size_t>(grid.cells);
    scratch.jitterCodes.resize(2 * perLayer);
    const JitterCodes codes[2] = {{scratch.jitterCodes.data(), grid.cells},
                                  {scratch.jitterCodes.data() + perLayer, grid.cells}};
    // The draws fill the first layer's table, then the second's, in their order.
    DrawCodes(codes[0], random);
    DrawCodes(codes[1], random);
    const Layer layers[2] = {
        {0, grid.bandFirst, grid.bandEnd - 1, f.leftShift, f.rightShift},
        {-2, grid.bandFirst, grid.bandEnd, secondShifted ? f.leftShift : 0, secondShifted ? f.rightShift : 0}};
    SparseDots(f.dotSize, grid.cells, side, scratch).paint(codes, layers, images);
}

}  // namespace stereopair
