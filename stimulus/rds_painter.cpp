#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "color.h"
#include "rds.h"
#include "rds_random.h"
#include "rds_reference.h"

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

// kUnit is 2^10: an arithmetic shift is the floor of the division, for any sign.
constexpr int kUnitShift = 10;
static_assert(kUnit == 1 << kUnitShift);
constexpr int kMaxFastPixels = 16;  // a round dot's columns or rows up to which its fast path holds it on the stack

// CompositeRect by shifts, its fractions from integer widths: the same
// floats, the same operations per pixel in the same order, so the same bits.
void CompositeRectFast(Canvas& c, int64_t x0, int64_t y0, int64_t x1, int64_t y1, float lum) {
    if (x1 <= x0 || y1 <= y0) return;
    const int64_t px0 = std::max<int64_t>(0, x0 >> kUnitShift);
    const int64_t px1 = std::min<int64_t>(c.side - 1, (x1 - 1) >> kUnitShift);
    const int64_t py0 = std::max<int64_t>(0, y0 >> kUnitShift);
    const int64_t py1 = std::min<int64_t>(c.side - 1, (y1 - 1) >> kUnitShift);
    if (px1 < px0 || py1 < py0) return;
    constexpr float kPerUnit = 1.0f / static_cast<float>(kUnit);
    const float first = static_cast<float>(std::min(x1, (px0 + 1) * kUnit) - std::max(x0, px0 * kUnit)) * kPerUnit;
    const float last = static_cast<float>(std::min(x1, (px1 + 1) * kUnit) - std::max(x0, px1 * kUnit)) * kPerUnit;
    const int64_t cols = px1 - px0;  // columns after the first
    float* row = c.l + py0 * c.side + px0;
    const auto blend = [lum](float& v, float a) { v = v + (lum - v) * a; };
    if (cols <= 2) {
        // A dot of up to three columns, the most common, without the inner loop.
        for (int64_t py = py0; py <= py1; ++py, row += c.side) {
            const float ay = static_cast<float>(std::min(y1, (py + 1) * kUnit) - std::max(y0, py * kUnit)) * kPerUnit;
            blend(row[0], first * ay);
            if (cols == 2) blend(row[1], ay);
            if (cols > 0) blend(row[cols], last * ay);
        }
        return;
    }
    for (int64_t py = py0; py <= py1; ++py, row += c.side) {
        const float ay = static_cast<float>(std::min(y1, (py + 1) * kUnit) - std::max(y0, py * kUnit)) * kPerUnit;
        const float a = first * ay;
        row[0] = row[0] + (lum - row[0]) * a;
        for (int64_t i = 1; i < cols; ++i) row[i] = row[i] + (lum - row[i]) * ay;
        if (cols > 0) {
            const float b = last * ay;
            row[cols] = row[cols] + (lum - row[cols]) * b;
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

// CompositeRound without its scratch vector or its branches: each
// sub-column's chord once, then each pixel's overlaps summed in the same
// order of sub-columns. A sub-column that misses the disc, or a row its
// chord misses, adds +0, which leaves the sum's bits as they were.
void CompositeRoundFast(Canvas& c, std::vector<double>& scratch, int64_t xl, int64_t yl, int64_t size, float lum) {
    const int64_t xr = xl + size, yb = yl + size;
    const int64_t px0 = std::max<int64_t>(0, xl >> kUnitShift);
    const int64_t px1 = std::min<int64_t>(c.side - 1, (xr - 1) >> kUnitShift);
    const int64_t py0 = std::max<int64_t>(0, yl >> kUnitShift);
    const int64_t py1 = std::min<int64_t>(c.side - 1, (yb - 1) >> kUnitShift);
    if (px1 < px0 || py1 < py0) return;
    const int64_t cols = px1 - px0 + 1, rows = py1 - py0 + 1;
    if (cols > kMaxFastPixels || rows > kMaxFastPixels) return CompositeRound(c, scratch, xl, yl, size, lum);
    const double r = static_cast<double>(size) / 2.0;
    const double cx = static_cast<double>(xl) + r, cy = static_cast<double>(yl) + r;
    constexpr int64_t step = kUnit / kRoundColumns;
    const double full = static_cast<double>(kUnit) * static_cast<double>(kRoundColumns);
    for (int64_t px = px0; px <= px1; ++px) {
        double top[kRoundColumns], bottom[kRoundColumns];
        for (int64_t k = 0; k < kRoundColumns; ++k) {
            const double dx = static_cast<double>(px * kUnit + k * step + step / 2) - cx;
            const double h2 = r * r - dx * dx;
            const double h = std::sqrt(h2 > 0.0 ? h2 : 0.0);
            top[k] = cy - h;
            bottom[k] = cy + h;
        }
        for (int64_t py = py0; py <= py1; ++py) {
            const double rowTop = static_cast<double>(py * kUnit), rowBottom = static_cast<double>((py + 1) * kUnit);
            double acc = 0.0;
            for (int64_t k = 0; k < kRoundColumns; ++k) {
                const double o = std::min(bottom[k], rowBottom) - std::max(top[k], rowTop);
                acc += o > 0.0 ? o : 0.0;
            }
            if (acc <= 0.0) continue;
            const float a = static_cast<float>(std::min(1.0, acc / full));
            float& v = c.l[py * c.side + px];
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
    Painter(const RdsParams& p, const Layout& g, Canvas (&canvas)[2], bool plain)
        : p_(p), g_(g), canvas_(canvas), plain_(plain) {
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

    // One surface's dots as rows of tiles (scattered) or of cells (lattice),
    // dealt in order: rows [next, end) are still to come.
    struct Cursor {
        uint32_t surface = 0;
        Shift shift{};
        uint64_t keys[4] = {};
        int64_t left = 0, right = 0, top = 0, bottom = 0;  // dots' top-left corners in [left, right) x [top, bottom)
        int64_t next = 0, end = 0;
    };

    Cursor start(uint32_t surface) const {
        Cursor c;
        c.surface = surface;
        c.shift = surface == kBackground ? g_.background : surface == kTargetSurface ? g_.target : Shift{{0, 0}};
        const Shift& shift = c.shift;
        // The surface points whose dots can reach a pixel they own, in either eye.
        int64_t x0 = 0, x1 = g_.extent, y0 = 0, y1 = g_.extent;
        if (surface == kTargetSurface) x0 = g_.x0, x1 = g_.x1, y0 = g_.y0, y1 = g_.y1;
        const int64_t sMin = std::min(shift.eye[0] - (surface == kTargetSurface ? g_.outline.eye[0] : 0),
                                      shift.eye[1] - (surface == kTargetSurface ? g_.outline.eye[1] : 0));
        const int64_t sMax = std::max(shift.eye[0] - (surface == kTargetSurface ? g_.outline.eye[0] : 0),
                                      shift.eye[1] - (surface == kTargetSurface ? g_.outline.eye[1] : 0));
        c.left = x0 - sMax - g_.dot, c.right = x1 - sMin;
        c.top = y0 - g_.dot, c.bottom = y1;
        c.keys[0] = rds::StreamKey(p_.seed, rds::StreamOf(surface, rds::Purpose::Phase));
        c.keys[1] = rds::StreamKey(p_.seed, rds::StreamOf(surface, rds::Purpose::Shared));
        c.keys[2] = rds::StreamKey(p_.seed, rds::StreamOf(surface, rds::Purpose::Left));
        c.keys[3] = rds::StreamKey(p_.seed, rds::StreamOf(surface, rds::Purpose::Right));
        if (g_.lattice) {
            c.next = FloorDiv(c.top - g_.origin, g_.dot) + 1;
            c.end = FloorDiv(c.bottom - g_.origin - 1, g_.dot) + 1;
        } else {
            c.next = FloorDiv(c.top, kTile);
            c.end = FloorDiv(c.bottom - 1, kTile) + 1;
        }
        return c;
    }

    static bool Done(const Cursor& c) { return c.next >= c.end; }

    // The pixel rows that the cursor's next row of dots can touch: from the
    // first, up to one past the last.
    int64_t firstRow(const Cursor& c) const {
        return (g_.lattice ? c.next * g_.dot + g_.origin : c.next * kTile) >> kUnitShift;
    }
    int64_t endRow(const Cursor& c) const {
        const int64_t below = g_.lattice ? c.next * g_.dot + g_.origin + g_.dot : (c.next + 1) * kTile + g_.dot;
        return ((below - 1) >> kUnitShift) + 1;
    }

    // Deals and draws the cursor's next row of dots.
    void step(Cursor& c) {
        for (int k = 0; k < 4; ++k) keys_[k] = c.keys[k];
        surface_ = c.surface;
        shift_ = c.shift;
        const int64_t left = c.left, right = c.right, top = c.top, bottom = c.bottom;
        if (g_.lattice) {
            const int64_t o = g_.origin;
            const int64_t row = c.next++;
            const int64_t first = FloorDiv(left - o, g_.dot) + 1;
            if (plain_) {
                for (int64_t col = first; col * g_.dot + o < right; ++col)
                    dot(CellIndex(col, row), generation(CellIndex(col, row)), col * g_.dot + o, row * g_.dot + o);
                return;
            }
            for (int64_t col = first; col * g_.dot + o < right;) {
                int n = 0;
                for (; n < kLanes && (col + n) * g_.dot + o < right; ++n) indices_[n] = CellIndex(col + n, row);
                deal(n);
                for (int i = 0; i < n; ++i, ++col) dot(i, col * g_.dot + o, row * g_.dot + o);
            }
            return;
        }
        const int64_t ty = c.next++;
        for (int64_t tx = FloorDiv(left, kTile); tx * kTile < right; ++tx) tile(tx, ty, left, right, top, bottom);
    }

    // A whole surface, row after row.
    void surface(uint32_t surface) {
        Cursor c = start(surface);
        while (!Done(c)) step(c);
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
        for (uint64_t j = 0; j < count;) {
            if (plain_) {
                scattered(base | j, generation(base | j), rds::DotWord(rds::DotKey(keys_[1], base | j), generation(base | j), 0),
                          tx, ty, left, right, top, bottom);
                ++j;
                continue;
            }
            const int n = static_cast<int>(std::min<uint64_t>(kLanes, count - j));
            for (int i = 0; i < n; ++i) indices_[i] = base | (j + static_cast<uint64_t>(i));
            deal(n);
            for (int i = 0; i < n; ++i) scattered(indices_[i], generations_[i], words_[i], tx, ty, left, right, top, bottom);
            j += static_cast<uint64_t>(n);
        }
    }

    void scattered(uint64_t index, uint32_t gen, uint64_t word, int64_t tx, int64_t ty, int64_t left, int64_t right,
                   int64_t top, int64_t bottom) {
        EyeDot eyes[2];
        if (!generate(index, gen, word, eyes, tx * kTile, ty * kTile)) return;
        for (int e = 0; e < 2; ++e) {
            const EyeDot& d = eyes[e];
            if (!d.present || d.xl < left || d.xl >= right || d.yl < top || d.yl >= bottom) continue;
            draw(e, d);
        }
    }

    // A lattice cell, its words dealt (lane i) or found one by one.
    void dot(int lane, int64_t xl, int64_t yl) { dot(indices_[lane], generations_[lane], words_[lane], xl, yl); }
    void dot(uint64_t index, uint32_t gen, int64_t xl, int64_t yl) {
        dot(index, gen, rds::DotWord(rds::DotKey(keys_[1], index), gen, 0), xl, yl);
    }
    void dot(uint64_t index, uint32_t gen, uint64_t word, int64_t xl, int64_t yl) {
        EyeDot eyes[2];
        if (!generate(index, gen, word, eyes, xl, yl)) return;
        for (int e = 0; e < 2; ++e)
            if (eyes[e].present) draw(e, eyes[e]);
    }

    // The generation dot `index` is in, in the current frame.
    uint32_t generation(uint64_t index) const {
        if (p_.lifetime > 1) {
            const uint64_t phaseWord = rds::DotWord(rds::DotKey(keys_[0], index), 0, 0);
            const uint64_t phase = rds::Below(static_cast<uint32_t>(phaseWord >> 32), p_.lifetime);
            return static_cast<uint32_t>((static_cast<uint64_t>(p_.frame) + phase) / p_.lifetime);
        }
        return p_.lifetime == 1 ? p_.frame : 0;  // with a lifetime of 1 the phase is 0
    }

    // The generations and shared words of the dots in indices_[0 ... n), in
    // lanes: loops without branches over plain arrays, which compilers
    // vectorise where the machine's vectors multiply 64-bit words and which
    // overlap where they do not; the words are the ones generation() and
    // DotWord give one at a time.
    void deal(int n) {
        if (p_.lifetime > 1) {
            const uint64_t life = p_.lifetime, frame = p_.frame;
            for (int i = 0; i < n; ++i) {
                const uint64_t phaseWord = rds::DotWord(rds::DotKey(keys_[0], indices_[i]), 0, 0);
                generations_[i] = static_cast<uint32_t>((frame + rds::Below(static_cast<uint32_t>(phaseWord >> 32), life)) / life);
            }
        } else {
            const uint32_t gen = p_.lifetime == 1 ? p_.frame : 0;
            for (int i = 0; i < n; ++i) generations_[i] = gen;
        }
        const uint64_t key = keys_[1];
        for (int i = 0; i < n; ++i) words_[i] = rds::DotWord(rds::DotKey(key, indices_[i]), generations_[i], 0);
    }

    // Both eyes' versions of dot `index` in generation `gen`, `word` its
    // shared word; scattered dots fall anywhere in the tile at (ox, oy),
    // lattice dots sit in their cell.
    bool generate(uint64_t index, uint32_t generation, uint64_t word, EyeDot (&eyes)[2], int64_t ox, int64_t oy) {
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
        if (p_.dotShape == RdsDotShape::Round) {
            if (plain_)
                CompositeRound(canvas_[eye], scratch_, xl, yl, g_.dot, lum);
            else
                CompositeRoundFast(canvas_[eye], scratch_, xl, yl, g_.dot, lum);
        } else if (plain_) {
            CompositeRect(canvas_[eye], xl, yl, xl + g_.dot, yl + g_.dot, lum);
        } else {
            CompositeRectFast(canvas_[eye], xl, yl, xl + g_.dot, yl + g_.dot, lum);
        }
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
    bool plain_ = false;
    static constexpr int kLanes = 64;
    uint64_t indices_[kLanes] = {}, words_[kLanes] = {};
    uint32_t generations_[kLanes] = {};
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

// The maps' rows [y0, y1). `fast`: background by fills, the whole test only near the target.
void GroundTruth(const Layout& g, RdsTruth& truth, int y0, int y1, bool fast) {
    const int n = g.side;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float dB = static_cast<float>(static_cast<double>(g.backgroundD) / static_cast<double>(kUnit));
    const float dT = static_cast<float>(static_cast<double>(g.targetD) / static_cast<double>(kUnit));
    const Shift shifts[3] = {g.background, g.target, Shift{{0, 0}}};
    const float values[3] = {dB, dT, 0.0f};
    std::vector<float>* maps[2] = {&truth.disparityLeft, &truth.disparityRight};
    for (int y = y0; y < y1; ++y) {
        const int64_t y2 = 2 * (static_cast<int64_t>(y) * kUnit + kUnit / 2);
        const Span spans[2] = {TargetSpan(g, 0, y2), TargetSpan(g, 1, y2)};
        const bool plain = g.border <= 0 && spans[0].lo >= spans[0].hi && spans[1].lo >= spans[1].hi;
        for (int e = 0; e < 2; ++e) {
            float* row = maps[e]->data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(n);
            const int o = 1 - e;
            // Background alone: seen unless the other eye's image ends first.
            const int64_t moved = g.background.eye[o] - g.background.eye[e];
            const auto otherOf = [&](int x) { return static_cast<int64_t>(x) * kUnit + kUnit / 2 + moved; };
            // Pixels [a, b) of background alone, in three fills: `otherOf` grows
            // with x, so the pixels seen are one run.
            const auto background = [&](int a, int b) {
                int from = a, to = b;
                while (from < b && otherOf(from) < 0) ++from;
                while (to > from && otherOf(to - 1) >= g.extent) --to;
                std::fill(row + a, row + from, nan);
                std::fill(row + from, row + to, dB);
                std::fill(row + to, row + b, nan);
            };
            if (plain) {
                if (fast) {
                    background(0, n);
                    continue;
                }
                for (int x = 0; x < n; ++x) row[x] = otherOf(x) >= 0 && otherOf(x) < g.extent ? dB : nan;
                continue;
            }
            int from = 0, to = n;  // the pixels that need the whole test
            if (fast && g.border <= 0) {
                // Outside these columns a pixel is background whose point the
                // other eye sees as background too, if its image holds it.
                const int64_t shift2 = 2 * moved;
                int64_t lo = std::numeric_limits<int64_t>::max(), hi = std::numeric_limits<int64_t>::min();
                if (spans[e].lo < spans[e].hi) lo = std::min(lo, spans[e].lo), hi = std::max(hi, spans[e].hi);
                if (spans[o].lo < spans[o].hi)
                    lo = std::min(lo, spans[o].lo - shift2), hi = std::max(hi, spans[o].hi - shift2);
                from = static_cast<int>(std::clamp<int64_t>(FloorDiv(lo - kUnit, 2 * kUnit), 0, n));
                to = static_cast<int>(std::clamp<int64_t>(FloorDiv(hi - kUnit, 2 * kUnit) + 1, from, n));
                background(0, from);
                background(to, n);
            }
            for (int x = from; x < to; ++x) {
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

namespace {

// A table takes tens of microseconds to make, a good part of a frame: the
// frames of a session, which keep their gamma, share one per thread.
const rds::GammaTable& TableFor(rds::GammaKind kind, double exponent) {
    struct Made {
        rds::GammaKind kind = rds::GammaKind::Srgb;
        double exponent = 0;
        std::optional<rds::GammaTable> table;
    };
    static_assert(std::is_trivially_destructible_v<rds::GammaTable>);
    thread_local Made made;
    if (!made.table || made.kind != kind || made.exponent != exponent) {
        made.table.emplace(kind, exponent);
        made.kind = kind;
        made.exponent = exponent;
    }
    return *made.table;
}

// The 8-bit values of rows [y0, y1) of both eyes.
class Converter {
public:
    Converter(const RdsParams& params, StimulusPair& images, RdsTruth& truth)
        : table_(TableFor(params.gamma, params.gammaExponent)), out_{images.left.data(), images.right.data()},
          in_{truth.luminanceLeft.data(), truth.luminanceRight.data()}, side_(static_cast<std::size_t>(truth.side)) {
        for (int v = 0; v < 256; ++v) pixels_[static_cast<std::size_t>(v)] = PixelFromColor(GrayColor(v));
        for (StimulusImage* image : {&images.left, &images.right}) {
            StimulusImage::PaintingState state = image->paintingState();
            state.created = true;
            image->setPaintingState(state);
        }
    }

    void rows(int y0, int y1, bool plain) const {
        const std::size_t from = static_cast<std::size_t>(y0) * side_, to = static_cast<std::size_t>(y1) * side_;
        for (int e = 0; e < 2; ++e) {
            Pixel* out = out_[e];
            const float* in = in_[e];
            if (plain)
                for (std::size_t i = from; i < to; ++i) out[i] = pixels_[table_.code(in[i])];
            else if (table_.rounds() <= 1)
                for (std::size_t i = from; i < to; ++i) out[i] = pixels_[table_.codeWithoutBranches<1>(in[i])];
            else if (table_.rounds() == 2)
                for (std::size_t i = from; i < to; ++i) out[i] = pixels_[table_.codeWithoutBranches<2>(in[i])];
            else
                for (std::size_t i = from; i < to; ++i) out[i] = pixels_[table_.codeWithoutBranches(in[i])];
        }
    }

private:
    const rds::GammaTable& table_;
    std::array<Pixel, 256> pixels_{};
    Pixel* out_[2];
    const float* in_[2];
    std::size_t side_;
};

// The fast painter's order: a band of rows at a time, from the top, each
// band filled, dealt, finished and converted while it is in the cache. A
// pixel sees the same composites in the same order as when each surface is
// painted whole: before a row of a nearer surface's dots is drawn, every
// farther surface's rows of dots that can reach the same pixel rows are
// drawn, and the fixation mark waits for every dot on its rows.
class Bands {
public:
    Bands(const RdsParams& params, const Layout& g, Painter& painter, std::vector<Painter::Cursor>& layers,
          RdsTruth& truth, const Converter& converter)
        : p_(params), g_(g), painter_(painter), layers_(layers), truth_(truth), converter_(converter) {
        const int64_t c = g.extent / 2;
        fixationFirst_ = (c - 12 * kUnit) >> kUnitShift;
        fixationEnd_ = ((c + 12 * kUnit - 1) >> kUnitShift) + 1;
        fixationDrawn_ = params.fixation == RdsFixation::None;
    }

    void paint(Canvas (&canvas)[2]) {
        constexpr int kBand = static_cast<int>(kTile / kUnit);  // a row of tiles
        for (int y0 = 0; y0 < g_.side; y0 += kBand) {
            const int y1 = std::min(g_.side, y0 + kBand);
            reach(layers_.size(), y1);
            if (!fixationDrawn_ && fixationFirst_ < y1) {
                reach(layers_.size(), fixationEnd_);
                fill(fixationEnd_);
                DrawFixation(p_, g_, canvas);
                fixationDrawn_ = true;
            }
            fill(y1);
            GroundTruth(g_, truth_, y0, y1, true);
            converter_.rows(y0, y1, false);
        }
    }

private:
    // Every row of dots of layers [0, count) that can touch a pixel row above `end`.
    void reach(std::size_t count, int64_t end) {
        for (std::size_t i = 0; i < count; ++i) {
            Painter::Cursor& c = layers_[i];
            while (!Painter::Done(c) && painter_.firstRow(c) < end) {
                const int64_t below = painter_.endRow(c);
                reach(i, below);
                fill(below);
                painter_.step(c);
            }
        }
    }

    // Background in the canvas down to row `end`, before anything is drawn there.
    void fill(int64_t end) {
        const int last = static_cast<int>(std::min<int64_t>(end, g_.side));
        if (last <= filled_) return;
        const auto n = static_cast<std::size_t>(g_.side);
        const auto bg = static_cast<float>(p_.background);
        for (std::vector<float>* l : {&truth_.luminanceLeft, &truth_.luminanceRight})
            std::fill(l->begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(filled_) * n),
                      l->begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(last) * n), bg);
        filled_ = last;
    }

    const RdsParams& p_;
    const Layout& g_;
    Painter& painter_;
    std::vector<Painter::Cursor>& layers_;
    RdsTruth& truth_;
    const Converter& converter_;
    int filled_ = 0;
    int64_t fixationFirst_ = 0, fixationEnd_ = 0;
    bool fixationDrawn_ = false;
};

void Paint(const RdsParams& params, StimulusPair& images, RdsTruth& truth, bool plain) {
    const int n = images.left.side();
    // Every loop below runs over the left image's pixels in both.
    if (images.right.side() != n) throw std::invalid_argument("PaintRds: the two images are of different sides");
    const Layout g = MakeLayout(params, n);
    const std::size_t count = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    truth.side = n;
    truth.luminanceLeft.resize(count);
    truth.luminanceRight.resize(count);
    truth.disparityLeft.resize(count);
    truth.disparityRight.resize(count);

    Canvas canvas[2] = {{truth.luminanceLeft.data(), n}, {truth.luminanceRight.data(), n}};
    Painter painter(params, g, canvas, plain);
    // Far to near, so a nearer surface's dots lie over a farther one's where they meet.
    std::vector<uint32_t> order;
    if (g.shape == RdsTarget::None) {
        order = {kBackground};
    } else if (g.targetFarther) {
        order = {kTargetSurface, kBackground};
    } else {
        order = {kBackground, kTargetSurface};
    }
    if (g.border > 0) order.push_back(kBorderSurface);
    const Converter converter(params, images, truth);
    if (plain) {
        const auto bg = static_cast<float>(params.background);
        std::fill(truth.luminanceLeft.begin(), truth.luminanceLeft.end(), bg);
        std::fill(truth.luminanceRight.begin(), truth.luminanceRight.end(), bg);
        for (const uint32_t surface : order) painter.surface(surface);
        DrawFixation(params, g, canvas);
        GroundTruth(g, truth, 0, n, false);
        converter.rows(0, n, true);
        return;
    }
    std::vector<Painter::Cursor> layers;
    for (const uint32_t surface : order) layers.push_back(painter.start(surface));
    Bands(params, g, painter, layers, truth, converter).paint(canvas);
}

}  // namespace

void PaintRds(const RdsParams& params, StimulusPair& images, RdsTruth& truth) { Paint(params, images, truth, false); }

void rds::PaintRdsPlain(const RdsParams& params, StimulusPair& images, RdsTruth& truth) {
    Paint(params, images, truth, true);
}

}  // namespace stereopair
