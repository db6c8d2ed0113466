#include "image.h"

#include <algorithm>
#include <vector>

namespace stereopair {

namespace {

int Clamp(std::int64_t v, int side) { return static_cast<int>(std::clamp<std::int64_t>(v, 0, side)); }

// Wide enough for any crossing of an edge between 32-bit vertices.
using Wide = __int128;

// ceil(n / d) for d > 0, clamped to the image's columns.
int CeilDivToColumn(Wide n, Wide d, int side) {
    Wide q = n / d;
    if (n % d != 0 && n > 0) ++q;
    return static_cast<int>(q < 0 ? 0 : q > side ? side : q);
}

}  // namespace

PixelRect FilledRectCoverage(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int side) {
    const std::int32_t xMin = std::min(x1, x2), xMax = std::max(x1, x2);
    const std::int32_t yMin = std::min(y1, y2), yMax = std::max(y1, y2);
    return PixelRect{Clamp(xMin, side), Clamp(yMin, side), Clamp(static_cast<std::int64_t>(xMax) - 1, side),
                     Clamp(static_cast<std::int64_t>(yMax) - 1, side)};
}

// White from the start, so coming into being needs no second fill.
StimulusImage::StimulusImage(int side)
    : side_(side), pixels_(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), PixelFromColor(kWhite)) {}

void StimulusImage::ensureCreated() { created_ = true; }

void StimulusImage::setPenStyle(PenStyle style) {
    ensureCreated();
    penStyle_ = style;
}

void StimulusImage::setPenColor(ColorValue color) {
    ensureCreated();
    penColor_ = color;
}

void StimulusImage::setFillColor(ColorValue color) {
    ensureCreated();
    fillColor_ = color;
    fillPixel_ = PixelFromColor(color);
}

void StimulusImage::setPaintingState(const PaintingState& state) {
    created_ = state.created;
    penStyle_ = state.penStyle;
    penColor_ = state.penColor;
    fillColor_ = state.fillColor;
    fillPixel_ = PixelFromColor(state.fillColor);
}

void StimulusImage::fill(const PixelRect& area, Pixel value) {
    if (area.empty()) return;
    for (int y = area.top; y < area.bottom; ++y) std::fill(row(y) + area.left, row(y) + area.right, value);
}

void StimulusImage::rectangle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    ensureCreated();
    if (penStyle_ == PenStyle::None) {
        fill(FilledRectCoverage(x1, y1, x2, y2, side_), fillPixel_);
        return;
    }
    // With the pen the area grows by one pixel to the right and below, and its
    // border takes the pen colour.
    const std::int64_t xMin = std::min(x1, x2), xMax = std::max(x1, x2);
    const std::int64_t yMin = std::min(y1, y2), yMax = std::max(y1, y2);
    if (xMax - xMin < 1 || yMax - yMin < 1) return;
    const int n = side_;
    const PixelRect outer{Clamp(xMin, n), Clamp(yMin, n), Clamp(xMax, n), Clamp(yMax, n)};
    const PixelRect inner{Clamp(xMin + 1, n), Clamp(yMin + 1, n), Clamp(xMax - 1, n), Clamp(yMax - 1, n)};
    const Pixel pen = PixelFromColor(penColor_);
    auto inside = [](std::int64_t v, std::int64_t lo, std::int64_t hi) { return v >= lo && v < hi; };
    if (inside(yMin, 0, n)) fill({outer.left, static_cast<int>(yMin), outer.right, static_cast<int>(yMin) + 1}, pen);
    if (yMax - 1 > yMin && inside(yMax - 1, 0, n))
        fill({outer.left, static_cast<int>(yMax - 1), outer.right, static_cast<int>(yMax)}, pen);
    if (inside(xMin, 0, n)) fill({static_cast<int>(xMin), inner.top, static_cast<int>(xMin) + 1, inner.bottom}, pen);
    if (xMax - 1 > xMin && inside(xMax - 1, 0, n))
        fill({static_cast<int>(xMax - 1), inner.top, static_cast<int>(xMax), inner.bottom}, pen);
    fill(inner, fillPixel_);
}

void StimulusImage::fillPolygon(std::span<const Point> vertices) {
    ensureCreated();
    const std::size_t n = vertices.size();
    if (n < 3) return;
    std::vector<int> crossings;
    crossings.reserve(n);
    for (int y = 0; y < side_; ++y) {
        // Work in doubled coordinates so that the pixel centre row 2y + 1 is an integer.
        const Wide centre2 = 2 * static_cast<Wide>(y) + 1;
        crossings.clear();
        for (std::size_t i = 0; i < n; ++i) {
            const Point& a = vertices[i];
            const Point& b = vertices[(i + 1) % n];
            if (a.y == b.y) continue;
            const Point& lo = a.y < b.y ? a : b;
            const Point& hi = a.y < b.y ? b : a;
            // Half-open in y, so a vertex shared by two edges is crossed once.
            if (centre2 < 2 * static_cast<Wide>(lo.y) || centre2 >= 2 * static_cast<Wide>(hi.y)) continue;
            // The first pixel whose centre lies at or right of the crossing:
            // ceil(xCross - 1/2), xCross = lo.x + (centre2/2 - lo.y) * dx / dy.
            const Wide dx = static_cast<Wide>(hi.x) - lo.x;
            const Wide dy = static_cast<Wide>(hi.y) - lo.y;
            const Wide numerator = 2 * static_cast<Wide>(lo.x) * dy + (centre2 - 2 * static_cast<Wide>(lo.y)) * dx - dy;
            crossings.push_back(CeilDivToColumn(numerator, 2 * dy, side_));
        }
        std::sort(crossings.begin(), crossings.end());
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2)
            fill({crossings[i], y, crossings[i + 1], y + 1}, fillPixel_);
    }
}

}  // namespace stereopair
