#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "color.h"

namespace stereopair {

// The side of an image unless the session's image size says otherwise: the
// window's.
inline constexpr int kImageSide = 300;
inline constexpr int kPixelCount = kImageSide * kImageSide;

enum class PenStyle { Solid, None };

struct Point {
    std::int32_t x;
    std::int32_t y;
};

// A clipped, half-open block of pixels: left <= x < right, top <= y < bottom.
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool empty() const { return left >= right || top >= bottom; }
};

// Corner sums are 32-bit with wrap-around, as the rectangle's corners reach the fill.
constexpr std::int32_t AddWrapped(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr std::int32_t MultiplyWrapped(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// The pixels a filled rectangle without outline covers, clipped to an image
// of side `side`.
// The corners are taken in either order: the rectangle spans the smaller to the
// larger coordinate on each axis, and its right and bottom bounds are
// exclusive and one pixel short (min <= x <= max - 2). So reversed corners
// paint the same area as the ordered ones, and equal or adjacent coordinates
// paint nothing.
PixelRect FilledRectCoverage(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int side);

// One square stimulus image, 300 x 300 unless made otherwise, with its
// painting state. Pixels are stored row by row from the top, each row left to
// right, with no gap between rows.
class StimulusImage {
public:
    // What an image keeps besides its pixels. No painter relies on what an
    // earlier action left here, but a copy carried elsewhere keeps it all.
    struct PaintingState {
        bool created = false;
        PenStyle penStyle = PenStyle::Solid;
        ColorValue penColor = kBlack;
        ColorValue fillColor = kWhite;
        bool operator==(const PaintingState&) const = default;
    };

    explicit StimulusImage(int side = kImageSide);

    // The bitmap comes into being, white, the first time the painting state is
    // used; until then the window shows its own background.
    bool created() const { return created_; }

    void setPenStyle(PenStyle style);
    void setPenColor(ColorValue color);
    void setFillColor(ColorValue color);
    PenStyle penStyle() const { return penStyle_; }
    ColorValue penColor() const { return penColor_; }
    ColorValue fillColor() const { return fillColor_; }
    Pixel fillPixel() const { return fillPixel_; }
    PaintingState paintingState() const { return {created_, penStyle_, penColor_, fillColor_}; }
    void setPaintingState(const PaintingState& state);

    // A rectangle with the current pen and fill: with no pen the filled area of
    // FilledRectCoverage; with the solid pen a one-pixel outline in the pen
    // colour on min ... max - 1 of each axis, filled inside.
    void rectangle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);

    // A polygon filled without outline, closed from the last vertex back to the
    // first. A pixel is covered when its centre lies inside by the even-odd
    // rule; a centre exactly on an edge counts as inside for a left edge and
    // outside for a right edge, and a horizontal edge belongs to the area below it.
    void fillPolygon(std::span<const Point> vertices);

    void fill(const PixelRect& area, Pixel pixel);

    int side() const { return side_; }
    int width() const { return side_; }
    int height() const { return side_; }
    std::size_t pixelCount() const { return pixels_.size(); }

    Pixel pixel(int x, int y) const { return pixels_[offset(x, y)]; }
    ColorValue colorAt(int x, int y) const { return ColorFromPixel(pixel(x, y)); }
    Pixel* row(int y) { return pixels_.data() + offset(0, y); }
    const Pixel* row(int y) const { return pixels_.data() + offset(0, y); }
    const Pixel* data() const { return pixels_.data(); }
    Pixel* data() { return pixels_.data(); }

    // Equal sizes and pixels.
    bool operator==(const StimulusImage& other) const { return pixels_ == other.pixels_ && side_ == other.side_; }

private:
    void ensureCreated();
    std::size_t offset(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(side_) + static_cast<std::size_t>(x);
    }

    int side_;
    std::vector<Pixel> pixels_;
    bool created_ = false;
    PenStyle penStyle_ = PenStyle::Solid;
    ColorValue penColor_ = kBlack;
    ColorValue fillColor_ = kWhite;
    Pixel fillPixel_ = PixelFromColor(kWhite);
};

enum class ImageSide { Left, Right };

// Image1, the left eye's image, and Image2, the right eye's.
struct StimulusPair {
    StimulusImage left;
    StimulusImage right;

    StimulusImage& operator[](ImageSide side) { return side == ImageSide::Left ? left : right; }
    const StimulusImage& operator[](ImageSide side) const { return side == ImageSide::Left ? left : right; }
};

}  // namespace stereopair
