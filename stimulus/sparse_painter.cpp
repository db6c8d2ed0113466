#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "painters.h"

namespace stereopair {

namespace {

constexpr int kCells = 76;  // 76 cells of 4 pixels span 304 pixels

// Dots up to this side are painted straight into the pixels, a few stores
// each, so their cost grows with the square of the side. The difference table
// costs about the same at every side, several times a small dot's cost; the
// two meet between sides 10 and 11 (bench/stimulus_bench, Sparse).
constexpr std::int32_t kLargestDirectDot = 10;

// Dot sizes 0 (no dot) to kLargestDirectDot; negative and larger ones take the
// table, which puts every dot through DotCoverage's wrapped corners.
bool PaintsDirectly(std::int32_t dotSize) { return dotSize >= 0 && dotSize <= kLargestDirectDot; }

using JitterCodes = std::span<std::uint8_t, kCells * kCells>;  // [i][j]: i the cell column

void DrawCodes(JitterCodes codes, RandomState& random) {
    for (auto& code : codes) code = static_cast<std::uint8_t>(RandomBelow(random, 16));
}

// One layer: the grid offset by `offset` in both images, the dots of cell
// columns bandFirst ... bandLast shifted by -shift (left) and +shift (right).
struct Layer {
    std::int32_t offset;
    int bandFirst, bandLast;
    std::int32_t shift;
};

// ---- Small dots, painted directly ----

// A dot's place inside its cell, as a step through the pixels.
constexpr std::array<int, 16> kJitterStep = [] {
    std::array<int, 16> steps{};
    for (int code = 0; code < 16; ++code) steps[static_cast<std::size_t>(code)] = code / 4 * kImageSide + code % 4;
    return steps;
}();

// One cell column's dots in one image, the column's left edge at x0 (the exact
// sum, before any wrap). While no corner sum wraps, a dot is the kSide square
// at (x, y) clipped to the image; the dots of the column that lie wholly inside
// are written without clipping.
template <int kSide>
void PaintColumn(StimulusImage& image, const std::uint8_t* codes, std::int64_t x0, std::int32_t offset, Pixel value) {
    constexpr std::int64_t kLowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kHighest = std::numeric_limits<std::int32_t>::max();
    if (x0 < kLowest || x0 + 3 + kSide + 1 > kHighest) {
        // Some corner wraps: the full rule, dot by dot.
        for (int j = 0; j < kCells; ++j) {
            const auto x = static_cast<std::int32_t>(static_cast<std::uint32_t>(x0 + codes[j] % 4));
            image.fill(DotCoverage(x, 4 * j + codes[j] / 4 + offset, kSide), value);
        }
        return;
    }
    if (x0 + 3 + kSide <= 0 || x0 >= kImageSide) return;  // the whole column lies off the image

    const int x = static_cast<int>(x0);
    auto paintClipped = [&](int j) {
        const int y = 4 * j + codes[j] / 4 + offset;
        image.fill({std::max(x + codes[j] % 4, 0), std::max(y, 0), std::min(x + codes[j] % 4 + kSide, kImageSide),
                    std::min(y + kSide, kImageSide)},
                   value);
    };
    if (x0 < 0 || x0 + 3 + kSide > kImageSide) {
        for (int j = 0; j < kCells; ++j) paintClipped(j);
        return;
    }
    // Cell rows whose dots lie inside the image whatever their code.
    const int jFirst = offset >= 0 ? 0 : (3 - offset) / 4;
    const int jLast = (kImageSide - 3 - kSide - offset) / 4;
    for (int j = 0; j < jFirst; ++j) paintClipped(j);
    Pixel* const cellTop = image.data() + (4 * jFirst + offset) * kImageSide + x;
    for (int j = jFirst; j <= jLast; ++j) {
        Pixel* const dot = cellTop + (j - jFirst) * 4 * kImageSide + kJitterStep[codes[j]];
        for (int row = 0; row < kSide; ++row) std::fill_n(dot + row * kImageSide, kSide, value);
    }
    for (int j = jLast + 1; j < kCells; ++j) paintClipped(j);
}

template <int kSide>
void PaintLayer(JitterCodes codes, const Layer& layer, StimulusPair& images) {
    if constexpr (kSide > 0) {
        const Pixel value = images.left.fillPixel();
        for (int i = 0; i < kCells; ++i) {
            const std::int64_t s = (i >= layer.bandFirst && i <= layer.bandLast) ? layer.shift : 0;
            const std::int64_t x0 = 4 * i + layer.offset;
            const std::uint8_t* column = codes.data() + i * kCells;
            PaintColumn<kSide>(images.left, column, x0 - s, layer.offset, value);
            PaintColumn<kSide>(images.right, column, x0 + s, layer.offset, value);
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
// dot at any dot size, then one pass over the pixels. The counters are 16 bits
// and wrap: a pixel lies under at most 11,552 dots, and every partial sum
// taken on the way is a difference of two such counts, so the sums are exact.
class DotUnion {
public:
    using Count = std::uint16_t;

    // The kPixelCount counters from `counts` on, all zero.
    explicit DotUnion(Count* counts) : counts_(counts) {}

    // Corners on the right or bottom edge of the image are left out: no pixel
    // sum reaches them, and large dots all share them, which would chain every
    // update through the same few counters.
    void add(const PixelRect& r) {
        if (r.empty()) return;
        counts_[index(r.left, r.top)] += 1;
        if (r.right < kImageSide) counts_[index(r.right, r.top)] -= 1;
        if (r.bottom < kImageSide) {
            counts_[index(r.left, r.bottom)] -= 1;
            if (r.right < kImageSide) counts_[index(r.right, r.bottom)] += 1;
        }
    }

    void paint(StimulusImage& image, Pixel value) const {
        std::array<Count, kImageSide> columnSums{};
        for (int y = 0; y < kImageSide; ++y) {
            const Count* counts = &counts_[index(0, y)];
            for (int x = 0; x < kImageSide; ++x) columnSums[x] = static_cast<Count>(columnSums[x] + counts[x]);
            Pixel* row = image.row(y);
            Count covering = 0;
            for (int x = 0; x < kImageSide; ++x) {
                covering = static_cast<Count>(covering + columnSums[x]);
                if (static_cast<std::int16_t>(covering) > 0) row[x] = value;
            }
        }
    }

private:
    static std::size_t index(int x, int y) { return static_cast<std::size_t>(y) * kImageSide + x; }
    Count* counts_;
};

void CountLayer(JitterCodes codes, const Layer& layer, std::int32_t dotSize, DotUnion& left, DotUnion& right) {
    for (int i = 0; i < kCells; ++i) {
        const std::int32_t s = (i >= layer.bandFirst && i <= layer.bandLast) ? layer.shift : 0;
        for (int j = 0; j < kCells; ++j) {
            const int code = codes[static_cast<std::size_t>(i * kCells + j)];
            const std::int32_t x = 4 * i + code % 4 + layer.offset;
            const std::int32_t y = 4 * j + code / 4 + layer.offset;
            left.add(DotCoverage(AddWrapped(x, -s), y, dotSize));
            right.add(DotCoverage(AddWrapped(x, s), y, dotSize));
        }
    }
}

// ---- The action's dots ----

// How the dots of one action become pixels, by the method its dot size
// takes. The table's counters, both images', live in `counts`.
class SparseDots {
public:
    SparseDots(std::int32_t dotSize, std::vector<DotUnion::Count>& counts) : dotSize_(dotSize) {
        if (PaintsDirectly(dotSize_)) return;
        counts.assign(2 * static_cast<std::size_t>(kPixelCount), 0);
        counts_ = counts.data();
    }

    void addLayer(JitterCodes codes, const Layer& layer, StimulusPair& images) {
        static constexpr auto kDirect = DirectPainters(std::make_index_sequence<kLargestDirectDot + 1>());
        if (PaintsDirectly(dotSize_)) {
            kDirect[static_cast<std::size_t>(dotSize_)](codes, layer, images);
            return;
        }
        DotUnion left(counts_), right(counts_ + kPixelCount);
        CountLayer(codes, layer, dotSize_, left, right);
    }

    void finish(StimulusPair& images) const {
        if (PaintsDirectly(dotSize_)) return;
        DotUnion(counts_).paint(images.left, images.left.fillPixel());
        DotUnion(counts_ + kPixelCount).paint(images.right, images.right.fillPixel());
    }

private:
    std::int32_t dotSize_;
    DotUnion::Count* counts_ = nullptr;
};

}  // namespace

void drawSparse(const FieldSource& fields, StimulusType stimulusType, StimulusPair& images, RandomState& random,
                PainterScratch& scratch) {
    images.left.setPenStyle(PenStyle::Solid);
    images.right.setPenStyle(PenStyle::Solid);
    const StereogramFields f = ReadStereogramFields(fields);
    ClearStimulus(images);
    images.left.setFillColor(kBlack);
    images.right.setFillColor(kBlack);

    scratch.jitterCodes.resize(kCells * kCells);
    const JitterCodes codes(scratch.jitterCodes.data(), kCells * kCells);
    SparseDots dots(f.dotSize, scratch.dotCounts);

    DrawCodes(codes, random);
    dots.addLayer(codes, {0, 25, 49, f.halfDisparity}, images);
    DrawCodes(codes, random);
    // "phantom (sparse)" leaves the second layer unshifted.
    const std::int32_t secondShift = stimulusType == StimulusType::PhantomSparse ? 0 : f.halfDisparity;
    dots.addLayer(codes, {-2, 25, 50, secondShift}, images);

    dots.finish(images);
}

}  // namespace stereopair
