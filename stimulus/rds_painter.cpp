#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "color.h"
#include "rds.h"
#include "rds_random.h"

// Every position is a whole number of units, 1/1024 px, so coverage is exact
// integer arithmetic; the floating-point steps use + - * / and sqrt only,
// and this file is built without contraction (stimulus/CMakeLists.txt).

namespace stereopair {

namespace {

using std::int64_t;
using std::uint32_t;
using std::uint64_t;

constexpr int64_t kUnit = 1024;  // units per pixel
constexpr int64_t kTile = 32 * kUnit;  // scattered dots are dealt out per tile of 32 x 32 px: 2^15 units
static_assert(kTile == 1 << 15);
constexpr uint32_t kBackground = 0, kTargetSurface = 1, kBorderSurface = 2;
constexpr int kRoundColumns = 16;  // sub-columns per pixel for round dots

int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

int64_t ToUnits(double px) { return static_cast<int64_t>(std::floor(px * static_cast<double>(kUnit) + 0.5)); }

// A whole number near x, if x is one to rounding.
bool NearWhole(double x, int64_t& whole) {
    const double r = std::floor(x + 0.5);
    if (std::fabs(x - r) > 1e-9 * std::max(1.0, std::fabs(x))) return false;
    whole = static_cast<int64_t>(r);
    return true;
}

std::string Number(double v) {
    // Short and exact enough for a message: at most six decimals, no trailing zeros.
    const int64_t micro = static_cast<int64_t>(std::floor(std::fabs(v) * 1e6 + 0.5));
    std::string text;
    if (v < 0 && micro != 0) text += '-';
    text += std::to_string(micro / 1000000);
    int64_t frac = micro % 1000000;
    if (frac != 0) {
        std::string digits = std::to_string(frac);
        digits.insert(0, 6 - digits.size(), '0');
        while (digits.back() == '0') digits.pop_back();
        text += "." + digits;
    }
    return text;
}

// The largest m >= 0 with m * m < k, or -1 when k <= 0.
int64_t RootBelow(int64_t k) {
    if (k <= 0) return -1;
    auto m = static_cast<int64_t>(std::sqrt(static_cast<double>(k)));
    while (m > 0 && m * m >= k) --m;
    while ((m + 1) * (m + 1) < k) ++m;
    return m;
}

struct Shift {
    int64_t eye[2];  // left, right: where a surface point of this disparity moves in each image
};

// x - d/2 left and x + d/2 right, in steps of `quantum` (a unit, or a lattice
// cell): d is split as -floor(n/2) and n - floor(n/2) steps, so the two
// shifts always differ by exactly d.
Shift SplitDisparity(int64_t d, int64_t quantum) {
    const int64_t n = d / quantum;
    const int64_t half = FloorDiv(n, 2);
    return {{-half * quantum, (n - half) * quantum}};
}

// Everything the painter and the refusals derive from the parameters, in units.
struct Layout {
    int side = 0;
    int64_t extent = 0;  // side in units
    bool lattice = false;
    int64_t dot = 0;     // a dot's side or diameter; the cell with lattice
    int64_t origin = 0;  // lattice: cells start here, so that a corner lies at the image's centre
    int64_t backgroundD = 0, targetD = 0;
    Shift background{}, target{}, outline{};  // outline: the nearer surface's
    bool targetFarther = false;
    RdsTarget shape = RdsTarget::None;
    // A square target: its edges. A disc: its centre and diameter doubled.
    int64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    int64_t cx2 = 0, cy2 = 0, diameter2 = 0;
    int64_t border = 0;
};

[[noreturn]] void Refuse(RdsOption option, const std::string& why) { throw RdsRefusal(option, why); }

double AutoTargetSize(const RdsParams& p, int side, bool* refused, RdsOption* which) {
    const double third = static_cast<double>(side) / 3.0;
    if (p.dots != RdsDots::Lattice || p.target != RdsTarget::Square) return third;
    // The outline on cell boundaries: centre +- size/2 both whole cells.
    const double cells = third / p.dotSize;
    int64_t twiceX = 0, twiceY = 0;
    // The lattice has a cell corner at the image's centre.
    const bool xOk = NearWhole(2.0 * p.targetX / p.dotSize, twiceX);
    const bool yOk = NearWhole(2.0 * p.targetY / p.dotSize, twiceY);
    if (!xOk || !yOk || ((twiceX - twiceY) % 2 != 0)) {
        if (refused) *refused = true;
        if (which) *which = !xOk ? RdsOption::TargetX : RdsOption::TargetY;
        return third;
    }
    // n cells across, of the centre's parity, nearest a third of the image.
    const int64_t parity = ((twiceX % 2) + 2) % 2;
    int64_t n = static_cast<int64_t>(std::floor(cells));
    if ((n % 2 + 2) % 2 != parity) {
        const int64_t up = n + 1, down = n - 1;
        n = (down < 1 || static_cast<double>(up) - cells <= cells - static_cast<double>(down)) ? up : down;
    }
    if (n < 1) n = parity == 1 ? 1 : 2;
    return static_cast<double>(n) * p.dotSize;
}

Layout MakeLayout(const RdsParams& p, int side) {
    Layout g;
    g.side = side;
    g.extent = static_cast<int64_t>(side) * kUnit;
    g.lattice = p.dots == RdsDots::Lattice;
    g.dot = std::max<int64_t>(1, ToUnits(p.dotSize));
    g.origin = g.lattice ? ((g.extent / 2) % g.dot) : 0;
    g.shape = p.target;
    g.border = ToUnits(p.border);

    if (p.background * (1.0 + p.contrast) > 1.0 &&
        (p.polarity != RdsPolarity::Black || p.correlation < 0.0))
        Refuse(RdsOption::Contrast, Number(p.contrast) + " makes light dots brighter than 1 on background " +
                                        Number(p.background) + ": at most " +
                                        Number(std::floor((1.0 / p.background - 1.0) * 1e6) / 1e6));

    const double targetAbsolute = p.backgroundDisparity + p.disparity;
    if (g.lattice) {
        int64_t cellsB = 0, cellsT = 0, cellsD = 0;
        if (!NearWhole(p.backgroundDisparity / p.dotSize, cellsB))
            Refuse(RdsOption::BackgroundDisparity, Number(p.backgroundDisparity) + " is not a whole number of " +
                                                       Number(p.dotSize) + " px cells");
        // Without a target its disparity shifts nothing.
        if (p.target != RdsTarget::None && !NearWhole(p.disparity / p.dotSize, cellsD))
            Refuse(RdsOption::Disparity,
                   Number(p.disparity) + " is not a whole number of " + Number(p.dotSize) + " px cells");
        cellsT = cellsB + cellsD;
        g.backgroundD = cellsB * g.dot;
        g.targetD = cellsT * g.dot;
        g.background = SplitDisparity(g.backgroundD, g.dot);
        g.target = SplitDisparity(g.targetD, g.dot);
    } else {
        g.backgroundD = ToUnits(p.backgroundDisparity);
        g.targetD = ToUnits(targetAbsolute);
        g.background = SplitDisparity(g.backgroundD, 1);
        g.target = SplitDisparity(g.targetD, 1);
    }
    g.targetFarther = g.targetD > g.backgroundD;
    g.outline = g.targetFarther ? g.background : g.target;

    if (g.shape == RdsTarget::None) return g;
    bool refused = false;
    RdsOption which = RdsOption::TargetSize;
    const double size = p.targetSizeAuto ? AutoTargetSize(p, side, &refused, &which) : p.targetSize;
    if (refused)
        Refuse(which, std::string("the target's centre must lie on a cell boundary or a cell's centre in both "
                                  "directions for its outline to lie on cell boundaries"));
    const double cx = static_cast<double>(side) / 2.0 + p.targetX;
    const double cy = static_cast<double>(side) / 2.0 + p.targetY;
    const int64_t inner = g.extent - 2 * g.border;
    if (ToUnits(size) > inner)
        Refuse(RdsOption::TargetSize, Number(size) + " does not fit inside the image" +
                                          std::string(g.border > 0 ? " within its border" : ""));
    if (g.shape == RdsTarget::Square) {
        if (g.lattice) {
            int64_t a = 0, b = 0, c = 0, d = 0;
            // In cells from the image's centre, a cell corner.
            const double x = p.targetX, y = p.targetY;
            const bool xOk = NearWhole((x - size / 2.0) / p.dotSize, a) && NearWhole((x + size / 2.0) / p.dotSize, b);
            const bool yOk = NearWhole((y - size / 2.0) / p.dotSize, c) && NearWhole((y + size / 2.0) / p.dotSize, d);
            if (!xOk || !yOk) {
                int64_t twice = 0;
                const bool centreX = NearWhole(2.0 * x / p.dotSize, twice);
                const bool centreY = NearWhole(2.0 * y / p.dotSize, twice);
                const RdsOption option = !centreX ? RdsOption::TargetX : !centreY ? RdsOption::TargetY
                                                                                   : RdsOption::TargetSize;
                Refuse(option, "the target's outline must lie on the " + Number(p.dotSize) + " px cells' boundaries");
            }
            const int64_t centre = g.extent / 2;
            g.x0 = centre + a * g.dot, g.x1 = centre + b * g.dot, g.y0 = centre + c * g.dot, g.y1 = centre + d * g.dot;
        } else {
            g.x0 = ToUnits(cx - size / 2.0), g.x1 = ToUnits(cx + size / 2.0);
            g.y0 = ToUnits(cy - size / 2.0), g.y1 = ToUnits(cy + size / 2.0);
        }
    } else {
        g.cx2 = ToUnits(2.0 * cx), g.cy2 = ToUnits(2.0 * cy), g.diameter2 = ToUnits(2.0 * size);
        const int64_t half = (g.diameter2 + 1) / 4;  // the radius, rounded up, in units
        g.x0 = g.cx2 / 2 - half, g.x1 = g.cx2 / 2 + half + 1;
        g.y0 = g.cy2 / 2 - half, g.y1 = g.cy2 / 2 + half + 1;
        if (g.lattice) {
            // Whole cells: those whose centres the disc holds.
            const int64_t o = g.origin;
            g.x0 = FloorDiv(g.x0 - o, g.dot) * g.dot + o, g.x1 = (FloorDiv(g.x1 - 1 - o, g.dot) + 1) * g.dot + o;
            g.y0 = FloorDiv(g.y0 - o, g.dot) * g.dot + o, g.y1 = (FloorDiv(g.y1 - 1 - o, g.dot) + 1) * g.dot + o;
        }
    }
    for (int eye = 0; eye < 2; ++eye) {
        const int64_t s = g.outline.eye[eye];
        if (g.x0 + s < g.border || g.x1 + s > g.extent - g.border)
            Refuse(RdsOption::TargetX, Number(p.targetX) + " puts the target outside the image" +
                                           std::string(g.border > 0 ? " within its border" : "") + " in the " +
                                           (eye == 0 ? "left" : "right") + " eye");
    }
    if (g.y0 < g.border || g.y1 > g.extent - g.border)
        Refuse(RdsOption::TargetY, Number(p.targetY) + " puts the target outside the image" +
                                       std::string(g.border > 0 ? " within its border" : ""));
    return g;
}

// The target's columns on one row, in doubled units, half-open; empty when lo >= hi.
struct Span {
    int64_t lo = 0, hi = 0;
};

// Where the target's region lies on the row through y2 (doubled units) in one eye.
Span TargetSpan(const Layout& g, int eye, int64_t y2) {
    const int64_t s2 = 2 * g.outline.eye[eye];
    switch (g.shape) {
    case RdsTarget::None: return {};
    case RdsTarget::Square:
        if (y2 < 2 * g.y0 || y2 >= 2 * g.y1) return {};
        return {2 * g.x0 + s2, 2 * g.x1 + s2};
    case RdsTarget::Disc:
        break;
    }
    if (!g.lattice) {
        // 4 (x2 - cx2)^2 + 4 (y2 - cy2)^2 < diameter2^2
        const int64_t dy = y2 - g.cy2;
        const int64_t m = RootBelow((g.diameter2 * g.diameter2 - 4 * dy * dy + 3) / 4);
        if (m < 0) return {};
        return {g.cx2 - m + s2, g.cx2 + m + 1 + s2};
    }
    // The cells on this row whose centres the disc holds.
    const int64_t o2 = 2 * g.origin;
    const int64_t row = FloorDiv(y2 - o2, 2 * g.dot);
    const int64_t dy = (2 * row + 1) * g.dot + o2 - g.cy2;
    const int64_t k = (g.diameter2 * g.diameter2 - 4 * dy * dy + 3) / 4;
    const int64_t m = RootBelow(k);
    if (m < 0) return {};
    // cells i with |(2i + 1) dot - cx2| <= m
    const int64_t first = FloorDiv(g.cx2 - o2 - m - g.dot + 2 * g.dot - 1, 2 * g.dot);
    const int64_t last = FloorDiv(g.cx2 - o2 + m - g.dot, 2 * g.dot);
    if (last < first) return {};
    return {2 * first * g.dot + o2 + s2, 2 * (last + 1) * g.dot + o2 + s2};
}

bool InBorder(const Layout& g, int64_t x2, int64_t y2) {
    if (g.border <= 0) return false;
    const int64_t lo = 2 * g.border, hi = 2 * (g.extent - g.border);
    return x2 < lo || x2 >= hi || y2 < lo || y2 >= hi;
}

uint32_t Owner(const Layout& g, int64_t x2, int64_t y2, const Span& span) {
    if (InBorder(g, x2, y2)) return kBorderSurface;
    if (x2 >= span.lo && x2 < span.hi) return kTargetSurface;
    return kBackground;
}

// One eye's luminance, rows from the top.
struct Canvas {
    float* l = nullptr;
    int side = 0;
};

// A rectangle [x0, x1) x [y0, y1) in units, each pixel by the exact area it
// covers: the first and last columns and rows in part, the rest whole.
void CompositeRect(Canvas& c, int64_t x0, int64_t y0, int64_t x1, int64_t y1, float lum) {
    if (x1 <= x0 || y1 <= y0) return;
    const int64_t px0 = std::max<int64_t>(0, FloorDiv(x0, kUnit));
    const int64_t px1 = std::min<int64_t>(c.side - 1, FloorDiv(x1 - 1, kUnit));
    const int64_t py0 = std::max<int64_t>(0, FloorDiv(y0, kUnit));
    const int64_t py1 = std::min<int64_t>(c.side - 1, FloorDiv(y1 - 1, kUnit));
    if (px1 < px0 || py1 < py0) return;
    // Each fraction has at most 11 significant bits, so a product of two is
    // exactly (width x height) / 2^20.
    constexpr float kPerUnit = 1.0f / static_cast<float>(kUnit);
    const auto part = [](int64_t from, int64_t to, int64_t p) {
        return static_cast<float>(std::min(to, (p + 1) * kUnit) - std::max(from, p * kUnit)) * kPerUnit;
    };
    const float first = part(x0, x1, px0), last = part(x0, x1, px1);
    const int64_t cols = px1 - px0;  // columns after the first
    float* row = c.l + py0 * c.side + px0;
    for (int64_t py = py0; py <= py1; ++py, row += c.side) {
        const float ay = part(y0, y1, py);
        float a = first * ay;
        row[0] = row[0] + (lum - row[0]) * a;
        for (int64_t i = 1; i < cols; ++i) row[i] = row[i] + (lum - row[i]) * ay;
        if (cols > 0) {
            a = last * ay;
            row[cols] = row[cols] + (lum - row[cols]) * a;
        }
    }
}

void CompositeRound(Canvas& c, std::vector<double>& scratch, int64_t xl, int64_t yl, int64_t size, float lum) {
    const int64_t xr = xl + size, yb = yl + size;
    const int64_t px0 = std::max<int64_t>(0, FloorDiv(xl, kUnit));
    const int64_t px1 = std::min<int64_t>(c.side - 1, FloorDiv(xr - 1, kUnit));
    const int64_t py0 = std::max<int64_t>(0, FloorDiv(yl, kUnit));
    const int64_t py1 = std::min<int64_t>(c.side - 1, FloorDiv(yb - 1, kUnit));
    if (px1 < px0 || py1 < py0) return;
    const int64_t cols = px1 - px0 + 1, rows = py1 - py0 + 1;
    scratch.assign(static_cast<std::size_t>(cols * rows), 0.0);
    const double r = static_cast<double>(size) / 2.0;
    const double cx = static_cast<double>(xl) + r, cy = static_cast<double>(yl) + r;
    constexpr int64_t step = kUnit / kRoundColumns;
    // Each sub-column's chord exactly, its width by the midpoint rule.
    for (int64_t px = px0; px <= px1; ++px) {
        for (int64_t k = 0; k < kRoundColumns; ++k) {
            const double dx = static_cast<double>(px * kUnit + k * step + step / 2) - cx;
            const double h2 = r * r - dx * dx;
            if (h2 <= 0.0) continue;
            const double h = std::sqrt(h2);
            const double top = cy - h, bottom = cy + h;
            // Rows from a unit beyond the chord's ends, without the C library's floor:
            // an extra row has no overlap and is passed over.
            const int64_t first = std::max(py0, FloorDiv(static_cast<int64_t>(top) - 1, kUnit));
            const int64_t last = std::min(py1, FloorDiv(static_cast<int64_t>(bottom) + 1, kUnit));
            for (int64_t py = first; py <= last; ++py) {
                const double o = std::min(bottom, static_cast<double>((py + 1) * kUnit)) -
                                 std::max(top, static_cast<double>(py * kUnit));
                if (o > 0.0) scratch[static_cast<std::size_t>((py - py0) * cols + (px - px0))] += o;
            }
        }
    }
    const double full = static_cast<double>(kUnit) * static_cast<double>(kRoundColumns);
    for (int64_t py = py0; py <= py1; ++py) {
        float* row = c.l + py * c.side;
        for (int64_t px = px0; px <= px1; ++px) {
            const double acc = scratch[static_cast<std::size_t>((py - py0) * cols + (px - px0))];
            if (acc <= 0.0) continue;
            const float a = static_cast<float>(std::min(1.0, acc / full));
            float& v = row[px];
            v = v + (lum - v) * a;
        }
    }
}

// One eye's version of a dot in one generation.
struct EyeDot {
    bool present = false;
    bool light = false;
    int64_t xl = 0, yl = 0;  // the dot's top-left corner, surface units
};

class Painter {
public:
    Painter(const RdsParams& p, const Layout& g, Canvas (&canvas)[2])
        : p_(p), g_(g), canvas_(canvas) {
        dark_ = static_cast<float>(p.background * (1.0 - p.contrast));
        light_ = static_cast<float>(p.background * (1.0 + p.contrast));
        const double c = std::fabs(p.correlation);
        matched_ = static_cast<uint64_t>(std::floor(c * 4294967296.0 + 0.5));
        inverted_ = p.correlation < 0.0;
        presence_ = static_cast<uint64_t>(std::floor(std::min(1.0, p.density) * 2147483648.0 + 0.5));
        const double area = p.dotShape == RdsDotShape::Round
                                ? 3.14159265358979323846 * static_cast<double>(g.dot) * static_cast<double>(g.dot) / 4.0
                                : static_cast<double>(g.dot) * static_cast<double>(g.dot);
        perTile_ = p.density * static_cast<double>(kTile) * static_cast<double>(kTile) / area;
    }

    void surface(uint32_t surface) {
        const Shift shift = surface == kBackground ? g_.background
                            : surface == kTargetSurface ? g_.target
                                                        : Shift{{0, 0}};
        // The surface points whose dots can reach a pixel they own, in either eye.
        int64_t x0 = 0, x1 = g_.extent, y0 = 0, y1 = g_.extent;
        if (surface == kTargetSurface) x0 = g_.x0, x1 = g_.x1, y0 = g_.y0, y1 = g_.y1;
        const int64_t sMin = std::min(shift.eye[0] - (surface == kTargetSurface ? g_.outline.eye[0] : 0),
                                      shift.eye[1] - (surface == kTargetSurface ? g_.outline.eye[1] : 0));
        const int64_t sMax = std::max(shift.eye[0] - (surface == kTargetSurface ? g_.outline.eye[0] : 0),
                                      shift.eye[1] - (surface == kTargetSurface ? g_.outline.eye[1] : 0));
        const int64_t left = x0 - sMax - g_.dot, right = x1 - sMin;  // dots' left edges in [left, right)
        const int64_t top = y0 - g_.dot, bottom = y1;
        keys_[0] = rds::StreamKey(p_.seed, rds::StreamOf(surface, rds::Purpose::Phase));
        keys_[1] = rds::StreamKey(p_.seed, rds::StreamOf(surface, rds::Purpose::Shared));
        keys_[2] = rds::StreamKey(p_.seed, rds::StreamOf(surface, rds::Purpose::Left));
        keys_[3] = rds::StreamKey(p_.seed, rds::StreamOf(surface, rds::Purpose::Right));
        surface_ = surface;
        shift_ = shift;
        if (g_.lattice) {
            const int64_t o = g_.origin;
            for (int64_t row = FloorDiv(top - o, g_.dot) + 1; row * g_.dot + o < bottom; ++row)
                for (int64_t col = FloorDiv(left - o, g_.dot) + 1; col * g_.dot + o < right; ++col)
                    dot(CellIndex(col, row), col * g_.dot + o, row * g_.dot + o);
            return;
        }
        for (int64_t ty = FloorDiv(top, kTile); ty * kTile < bottom; ++ty)
            for (int64_t tx = FloorDiv(left, kTile); tx * kTile < right; ++tx) tile(tx, ty, left, right, top, bottom);
    }

private:
    static uint64_t CellIndex(int64_t col, int64_t row) {
        return (static_cast<uint64_t>(static_cast<uint32_t>(col)) << 32) | static_cast<uint32_t>(row);
    }

    void tile(int64_t tx, int64_t ty, int64_t left, int64_t right, int64_t top, int64_t bottom) {
        const uint64_t base = (static_cast<uint64_t>(static_cast<std::uint16_t>(tx)) << 48) |
                              (static_cast<uint64_t>(static_cast<std::uint16_t>(ty)) << 32);
        const double whole = std::floor(perTile_);
        auto count = static_cast<uint64_t>(whole);
        const auto extra = static_cast<uint64_t>(std::floor((perTile_ - whole) * 4294967296.0 + 0.5));
        const uint64_t w = rds::DotWord(rds::DotKey(keys_[0], base | 0xFFFFFFFFull), 0, 0);
        if ((w >> 32) < extra) ++count;
        for (uint64_t j = 0; j < count; ++j) {
            EyeDot eyes[2];
            if (!generate(base | j, eyes, tx * kTile, ty * kTile)) continue;
            for (int e = 0; e < 2; ++e) {
                const EyeDot& d = eyes[e];
                if (!d.present || d.xl < left || d.xl >= right || d.yl < top || d.yl >= bottom) continue;
                draw(e, d);
            }
        }
    }

    void dot(uint64_t index, int64_t xl, int64_t yl) {
        EyeDot eyes[2];
        if (!generate(index, eyes, xl, yl)) return;
        for (int e = 0; e < 2; ++e)
            if (eyes[e].present) draw(e, eyes[e]);
    }

    // Both eyes' versions of dot `index` in the current frame; scattered dots
    // fall anywhere in the tile at (ox, oy), lattice dots sit in their cell.
    bool generate(uint64_t index, EyeDot (&eyes)[2], int64_t ox, int64_t oy) {
        uint32_t generation = 0;
        if (p_.lifetime > 1) {
            const uint64_t phaseWord = rds::DotWord(rds::DotKey(keys_[0], index), 0, 0);
            const uint64_t phase = rds::Below(static_cast<uint32_t>(phaseWord >> 32), p_.lifetime);
            generation = static_cast<uint32_t>((static_cast<uint64_t>(p_.frame) + phase) / p_.lifetime);
        } else if (p_.lifetime == 1) {
            generation = p_.frame;  // the phase below 1 is 0
        }
        const uint64_t word = rds::DotWord(rds::DotKey(keys_[1], index), generation, 0);
        const bool matched = surface_ == kBorderSurface || (word >> 32) < matched_;
        if (matched) {
            const EyeDot d = place(word, ox, oy);
            eyes[0] = d;
            eyes[1] = d;
            if (inverted_ && surface_ != kBorderSurface) eyes[1].light = !d.light;
        } else {
            for (int e = 0; e < 2; ++e)
                eyes[e] = place(rds::DotWord(rds::DotKey(keys_[2 + e], index), generation, 0), ox, oy);
        }
        return eyes[0].present || eyes[1].present;
    }

    // A dot from its word: scattered, x from bits 0-14 and y from 15-29
    // (a tile is 2^15 units), light from bit 30; lattice, present when bits
    // 0-30 fall below the density, light from bit 31. Bits 32-63 decide
    // whether the dot is matched.
    EyeDot place(uint64_t word, int64_t ox, int64_t oy) const {
        EyeDot d;
        const bool bit = ((word >> (g_.lattice ? 31 : 30)) & 1u) != 0;
        d.light = p_.polarity == RdsPolarity::White || (p_.polarity == RdsPolarity::Mixed && bit);
        if (g_.lattice) {
            d.present = (word & 0x7FFFFFFFull) < presence_;
            d.xl = ox, d.yl = oy;
        } else {
            d.present = true;
            d.xl = ox + static_cast<int64_t>(word & 0x7FFFu);
            d.yl = oy + static_cast<int64_t>((word >> 15) & 0x7FFFu);
        }
        return d;
    }

    void draw(int eye, const EyeDot& d) {
        const int64_t xl = d.xl + shift_.eye[eye];
        const int64_t yl = d.yl;
        const int64_t x2 = 2 * xl + g_.dot, y2 = 2 * yl + g_.dot;  // its centre
        if (x2 < -2 * g_.dot || x2 >= 2 * (g_.extent + g_.dot) || y2 < -2 * g_.dot || y2 >= 2 * (g_.extent + g_.dot))
            return;
        if (Owner(g_, x2, y2, TargetSpan(g_, eye, y2)) != surface_) return;
        const float lum = d.light ? light_ : dark_;
        if (p_.dotShape == RdsDotShape::Round)
            CompositeRound(canvas_[eye], scratch_, xl, yl, g_.dot, lum);
        else
            CompositeRect(canvas_[eye], xl, yl, xl + g_.dot, yl + g_.dot, lum);
    }

    const RdsParams& p_;
    const Layout& g_;
    Canvas (&canvas_)[2];
    float dark_ = 0, light_ = 0;
    uint64_t matched_ = 0, presence_ = 0;
    bool inverted_ = false;
    double perTile_ = 0;
    uint64_t keys_[4] = {};
    uint32_t surface_ = 0;
    Shift shift_{};
    std::vector<double> scratch_;
};

void DrawFixation(const RdsParams& p, const Layout& g, Canvas (&canvas)[2]) {
    if (p.fixation == RdsFixation::None) return;
    const int64_t c = g.extent / 2;
    const int64_t u = kUnit;
    const auto bg = static_cast<float>(p.background);
    for (int e = 0; e < 2; ++e) {
        // A clear patch of background, then the mark in black on it.
        CompositeRect(canvas[e], c - 12 * u, c - 12 * u, c + 12 * u, c + 12 * u, bg);
        switch (p.fixation) {
        case RdsFixation::None: break;
        case RdsFixation::Cross:
            CompositeRect(canvas[e], c - 8 * u, c - u, c + 8 * u, c + u, 0.0f);
            CompositeRect(canvas[e], c - u, c - 8 * u, c + u, c - u, 0.0f);
            CompositeRect(canvas[e], c - u, c + u, c + u, c + 8 * u, 0.0f);
            break;
        case RdsFixation::Dot: {
            std::vector<double> scratch;
            CompositeRound(canvas[e], scratch, c - 2 * u, c - 2 * u, 4 * u, 0.0f);
            break;
        }
        case RdsFixation::Nonius:
            CompositeRect(canvas[e], c - 8 * u, c - u, c + 8 * u, c + u, 0.0f);
            if (e == 0)
                CompositeRect(canvas[e], c - u, c - 8 * u, c + u, c - 3 * u, 0.0f);
            else
                CompositeRect(canvas[e], c - u, c + 3 * u, c + u, c + 8 * u, 0.0f);
            break;
        }
    }
}

void GroundTruth(const Layout& g, RdsTruth& truth) {
    const int n = g.side;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float dB = static_cast<float>(static_cast<double>(g.backgroundD) / static_cast<double>(kUnit));
    const float dT = static_cast<float>(static_cast<double>(g.targetD) / static_cast<double>(kUnit));
    const Shift shifts[3] = {g.background, g.target, Shift{{0, 0}}};
    const float values[3] = {dB, dT, 0.0f};
    std::vector<float>* maps[2] = {&truth.disparityLeft, &truth.disparityRight};
    for (int y = 0; y < n; ++y) {
        const int64_t y2 = 2 * (static_cast<int64_t>(y) * kUnit + kUnit / 2);
        const Span spans[2] = {TargetSpan(g, 0, y2), TargetSpan(g, 1, y2)};
        const bool plain = g.border <= 0 && spans[0].lo >= spans[0].hi && spans[1].lo >= spans[1].hi;
        for (int e = 0; e < 2; ++e) {
            float* row = maps[e]->data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(n);
            const int o = 1 - e;
            if (plain) {
                // Background alone: seen unless the other eye's image ends first.
                const int64_t moved = g.background.eye[o] - g.background.eye[e];
                for (int x = 0; x < n; ++x) {
                    const int64_t other = static_cast<int64_t>(x) * kUnit + kUnit / 2 + moved;
                    row[x] = other >= 0 && other < g.extent ? dB : nan;
                }
                continue;
            }
            for (int x = 0; x < n; ++x) {
                const int64_t x2 = 2 * (static_cast<int64_t>(x) * kUnit + kUnit / 2);
                const uint32_t owner = Owner(g, x2, y2, spans[e]);
                const int64_t other = x2 + 2 * (shifts[owner].eye[o] - shifts[owner].eye[e]);
                const bool seen = other >= 0 && other < 2 * g.extent && Owner(g, other, y2, spans[o]) == owner;
                row[x] = seen ? values[owner] : nan;
            }
        }
    }
}

}  // namespace

std::string_view RdsOptionName(RdsOption option) {
    static constexpr std::string_view kNames[kRdsOptionCount] = {
        "rds-seed", "rds-frame", "rds-lifetime", "rds-dots", "rds-dot-size", "rds-dot-shape", "rds-density",
        "rds-polarity", "rds-background", "rds-contrast", "rds-disparity", "rds-background-disparity",
        "rds-target", "rds-target-size", "rds-target-x", "rds-target-y", "rds-correlation", "rds-fixation",
        "rds-border", "rds-gamma",
    };
    return kNames[static_cast<std::size_t>(option)];
}

RdsRefusal::RdsRefusal(RdsOption option, const std::string& why)
    : ActionError(ErrorKind::OutOfRange, std::string(RdsOptionName(option)) + ": " + why, RdsOptionName(option)),
      option_(option) {}

double RdsTargetSize(const RdsParams& params, int side) {
    if (!params.targetSizeAuto) return params.targetSize;
    return AutoTargetSize(params, side, nullptr, nullptr);
}

void CheckRds(const RdsParams& params, int side) { (void)MakeLayout(params, side); }

void PaintRds(const RdsParams& params, StimulusPair& images, RdsTruth& truth) {
    const int n = images.left.side();
    // Every loop below runs over the left image's pixels in both.
    if (images.right.side() != n) throw std::invalid_argument("PaintRds: the two images are of different sides");
    const Layout g = MakeLayout(params, n);
    const std::size_t count = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    truth.side = n;
    truth.luminanceLeft.assign(count, static_cast<float>(params.background));
    truth.luminanceRight.assign(count, static_cast<float>(params.background));
    truth.disparityLeft.resize(count);
    truth.disparityRight.resize(count);

    Canvas canvas[2] = {{truth.luminanceLeft.data(), n}, {truth.luminanceRight.data(), n}};
    Painter painter(params, g, canvas);
    // Far to near, so a nearer surface's dots lie over a farther one's where they meet.
    if (g.shape == RdsTarget::None) {
        painter.surface(kBackground);
    } else if (g.targetFarther) {
        painter.surface(kTargetSurface);
        painter.surface(kBackground);
    } else {
        painter.surface(kBackground);
        painter.surface(kTargetSurface);
    }
    if (g.border > 0) painter.surface(kBorderSurface);
    DrawFixation(params, g, canvas);
    GroundTruth(g, truth);

    const rds::GammaTable table(params.gamma, params.gammaExponent);
    std::array<Pixel, 256> pixels{};
    for (int v = 0; v < 256; ++v) pixels[static_cast<std::size_t>(v)] = PixelFromColor(GrayColor(v));
    const std::vector<float>* lums[2] = {&truth.luminanceLeft, &truth.luminanceRight};
    for (int e = 0; e < 2; ++e) {
        StimulusImage& image = e == 0 ? images.left : images.right;
        StimulusImage::PaintingState state = image.paintingState();
        state.created = true;
        image.setPaintingState(state);
        Pixel* out = image.data();
        const float* in = lums[e]->data();
        for (std::size_t i = 0; i < count; ++i) out[i] = pixels[table.code(in[i])];
    }
}

}  // namespace stereopair
