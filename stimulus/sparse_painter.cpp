#include <algorithm>
#include <array>
#include <vector>

#include "painters.h"

namespace stereopair {

namespace {

constexpr int kCells = 76;            // 76 cells of 4 pixels span 304 pixels
constexpr int kCoverageSide = kImageSide + 1;

// Every dot of the action is black on an image that starts white with a black
// frame, so the result is the union of the dots whatever their order. The
// union is counted with a two-dimensional difference table: constant work per
// dot at any dot size, then one pass over the pixels.
class DotUnion {
public:
    static constexpr std::size_t kSize = static_cast<std::size_t>(kCoverageSide) * kCoverageSide;

    // Counts in `counts`, kSize of them, all zero.
    explicit DotUnion(std::int32_t* counts) : counts_(counts) {}

    void add(const PixelRect& r) {
        if (r.empty()) return;
        counts_[index(r.left, r.top)] += 1;
        counts_[index(r.right, r.top)] -= 1;
        counts_[index(r.left, r.bottom)] -= 1;
        counts_[index(r.right, r.bottom)] += 1;
    }

    void paint(StimulusImage& image, Pixel value) const {
        std::array<std::int32_t, kImageSide> columnSums{};
        for (int y = 0; y < kImageSide; ++y) {
            Pixel* row = image.row(y);
            std::int32_t covering = 0;
            for (int x = 0; x < kImageSide; ++x) {
                columnSums[x] += counts_[index(x, y)];
                covering += columnSums[x];
                if (covering > 0) row[x] = value;
            }
        }
    }

private:
    static std::size_t index(int x, int y) { return static_cast<std::size_t>(y) * kCoverageSide + x; }
    std::int32_t* counts_;
};

using JitterCodes = std::vector<std::uint8_t>;  // [i][j]: i the cell column

void DrawCodes(JitterCodes& codes, RandomState& random) {
    for (auto& code : codes) code = static_cast<std::uint8_t>(RandomBelow(random, 16));
}

// One layer's dots: the grid offset by `offset` in both images, the dots of
// cell columns bandFirst ... bandLast shifted by -shift (left) and +shift (right).
void AddLayer(const JitterCodes& codes, std::int32_t offset, int bandFirst, int bandLast, std::int32_t shift,
              std::int32_t dotSize, DotUnion& left, DotUnion& right) {
    for (int i = 0; i < kCells; ++i) {
        const std::int32_t s = (i >= bandFirst && i <= bandLast) ? shift : 0;
        for (int j = 0; j < kCells; ++j) {
            const int code = codes[static_cast<std::size_t>(i * kCells + j)];
            const std::int32_t x = 4 * i + code % 4 + offset;
            const std::int32_t y = 4 * j + code / 4 + offset;
            left.add(DotCoverage(x - s, y, dotSize));
            right.add(DotCoverage(x + s, y, dotSize));
        }
    }
}

}  // namespace

void drawSparse(const FieldSource& fields, int stimulusType, StimulusPair& images, RandomState& random,
                PainterScratch& scratch) {
    images.left.setPenStyle(PenStyle::Solid);
    images.right.setPenStyle(PenStyle::Solid);
    const StereogramFields f = ReadStereogramFields(fields);
    ClearStimulus(images);
    images.left.setFillColor(kBlack);
    images.right.setFillColor(kBlack);

    JitterCodes& codes = scratch.jitterCodes;
    codes.resize(kCells * kCells);
    scratch.dotCounts.assign(2 * DotUnion::kSize, 0);
    DotUnion left(scratch.dotCounts.data());
    DotUnion right(scratch.dotCounts.data() + DotUnion::kSize);

    DrawCodes(codes, random);
    AddLayer(codes, 0, 25, 49, f.halfDisparity, f.dotSize, left, right);
    DrawCodes(codes, random);
    // "phantom (sparse)" leaves the second layer unshifted.
    const std::int32_t secondShift = stimulusType == 0 ? 0 : f.halfDisparity;
    AddLayer(codes, -2, 25, 50, secondShift, f.dotSize, left, right);

    left.paint(images.left, images.left.fillPixel());
    right.paint(images.right, images.right.fillPixel());
}

}  // namespace stereopair
