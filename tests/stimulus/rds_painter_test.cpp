#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "stimulus/rds.h"
#include "stimulus/rds_math.h"
#include "stimulus/rds_options.h"
#include "stimulus/rds_reference.h"
#include "support/image_checks.h"

namespace stereopair {
namespace {

struct Painted {
    StimulusPair images;
    RdsTruth truth;
};

Painted Paint(const RdsParams& params, int side) {
    Painted p{{StimulusImage(side), StimulusImage(side)}, {}};
    PaintRds(params, p.images, p.truth);
    return p;
}

std::uint8_t Code(const StimulusImage& image, int x, int y) { return static_cast<std::uint8_t>(image.colorAt(x, y) & 0xFF); }

// One eye's pixels as luminance: the painter's own, or decoded from the 8-bit image.
std::vector<double> Luminance(const Painted& p, int eye, bool fromImage) {
    const int n = p.truth.side;
    std::vector<double> l(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    const auto& lum = eye == 0 ? p.truth.luminanceLeft : p.truth.luminanceRight;
    const StimulusImage& image = eye == 0 ? p.images.left : p.images.right;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(n) + static_cast<std::size_t>(x);
            l[i] = fromImage ? rds::DecodeValue(rds::GammaKind::Srgb, 0, Code(image, x, y) / 255.0) : lum[i];
        }
    return l;
}

// An isolated dot as one eye shows it: its centre by the first moments of
// its contrast, which area sampling keeps exactly.
struct Blob {
    double x, y, mass;
};

std::vector<Blob> Blobs(const std::vector<double>& l, int n, double background, double dotMass, double tolerance) {
    std::vector<int> seen(l.size(), 0);
    std::vector<Blob> blobs;
    std::vector<std::size_t> stack;
    for (std::size_t start = 0; start < l.size(); ++start) {
        if (seen[start] || std::fabs(l[start] - background) < 1e-4) continue;
        double m = 0, mx = 0, my = 0;
        bool edge = false;
        stack.assign(1, start);
        seen[start] = 1;
        while (!stack.empty()) {
            const std::size_t i = stack.back();
            stack.pop_back();
            const int x = static_cast<int>(i % static_cast<std::size_t>(n)), y = static_cast<int>(i / static_cast<std::size_t>(n));
            const double c = l[i] - background;
            m += c, mx += c * (x + 0.5), my += c * (y + 0.5);
            if (x == 0 || y == 0 || x == n - 1 || y == n - 1) edge = true;
            const int dx[] = {1, -1, 0, 0}, dy[] = {0, 0, 1, -1};
            for (int k = 0; k < 4; ++k) {
                const int u = x + dx[k], v = y + dy[k];
                if (u < 0 || v < 0 || u >= n || v >= n) continue;
                const std::size_t j = static_cast<std::size_t>(v) * static_cast<std::size_t>(n) + static_cast<std::size_t>(u);
                if (!seen[j] && std::fabs(l[j] - background) >= 1e-4) {
                    seen[j] = 1;
                    stack.push_back(j);
                }
            }
        }
        if (!edge && std::fabs(m - dotMass) < tolerance * dotMass) blobs.push_back({mx / m, my / m, m});
    }
    return blobs;
}

struct Measured {
    double target = NAN, background = NAN;
    int targetDots = 0, backgroundDots = 0;
};

// Each left dot matched to the right dot on its row nearest where the asked
// disparity puts it; the surface is the one the left map gives its centre.
Measured MeasureDisparity(const Painted& p, bool fromImage, double background, double dotMass, double asked[2]) {
    const int n = p.truth.side;
    const double tolerance = fromImage ? 0.08 : 0.001;
    const double bg = fromImage ? rds::DecodeValue(rds::GammaKind::Srgb, 0, Code(p.images.left, 0, 0) / 255.0) : background;
    const auto left = Blobs(Luminance(p, 0, fromImage), n, bg, dotMass, tolerance);
    const auto right = Blobs(Luminance(p, 1, fromImage), n, bg, dotMass, tolerance);
    double sum[2] = {0, 0};
    int count[2] = {0, 0};
    for (const Blob& b : left) {
        // The surface of the map around the dot, away from any outline; the
        // map holds the disparity as kept, to 1/1024 px.
        int surface = -1;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                const int x = static_cast<int>(b.x) + dx, y = static_cast<int>(b.y) + dy;
                const float truth = x < 0 || y < 0 || x >= n || y >= n
                                        ? NAN
                                        : p.truth.disparityLeft[static_cast<std::size_t>(y) * static_cast<std::size_t>(n) +
                                                                static_cast<std::size_t>(x)];
                const int here = std::fabs(truth - asked[0]) < 1e-3 ? 0 : std::fabs(truth - asked[1]) < 1e-3 ? 1 : -2;
                surface = surface == -1 || surface == here ? here : -2;
            }
        if (surface < 0) continue;
        const Blob* best = nullptr;
        for (const Blob& r : right)
            if (std::fabs(r.y - b.y) < 0.05 && std::fabs(r.x - b.x - asked[surface]) < 0.5 &&
                (!best || std::fabs(r.x - b.x - asked[surface]) < std::fabs(best->x - b.x - asked[surface])))
                best = &r;
        if (!best) continue;
        sum[surface] += best->x - b.x;
        ++count[surface];
    }
    return {count[0] ? sum[0] / count[0] : NAN, count[1] ? sum[1] / count[1] : NAN, count[0], count[1]};
}

// Sparse light dots, so that most stand alone; the target's and the
// background's disparities measured from the dots each eye shows.
TEST(PaintRds, DisparityMeasuresAsAskedFromLuminanceAndFromTheImages) {
    const struct {
        double disparity, background;
    } cases[] = {{0.05, 0}, {-0.05, 0}, {0.3, 1.3}, {-2.5, -0.7}, {4, 0}, {0.01, 0.02}, {-6.25, 3.5}};
    for (const auto& c : cases) {
        RdsParams params;
        params.polarity = RdsPolarity::White;
        params.background = 0.25;
        params.density = 0.03;
        params.disparity = c.disparity;
        params.backgroundDisparity = c.background;
        params.targetSizeAuto = false;
        params.targetSize = 120;
        const double dotMass = 4 * 0.25;  // 2 x 2 px at contrast 0.25
        for (const bool fromImage : {false, true}) {
            double sums[2] = {0, 0};
            int counts[2] = {0, 0};
            for (std::uint64_t seed = 0; seed < 6; ++seed) {
                params.seed = seed;
                const Painted p = Paint(params, 256);
                double asked[2] = {c.disparity + c.background, c.background};
                const Measured m = MeasureDisparity(p, fromImage, 0.25, dotMass, asked);
                if (m.targetDots) sums[0] += m.target * m.targetDots, counts[0] += m.targetDots;
                if (m.backgroundDots) sums[1] += m.background * m.backgroundDots, counts[1] += m.backgroundDots;
            }
            ASSERT_GT(counts[0], 100) << c.disparity;
            ASSERT_GT(counts[1], 100) << c.disparity;
            // Positions are kept to 1/1024 px; the images' 8 bits blur a centre a little.
            const double tolerance = fromImage ? 0.04 : 0.0015;
            SCOPED_TRACE(::testing::Message() << "disparity " << c.disparity << " on " << c.background
                                            << (fromImage ? ", 8-bit" : ", luminance"));
            EXPECT_NEAR(sums[0] / counts[0], c.disparity + c.background, tolerance);
            EXPECT_NEAR(sums[1] / counts[1], c.background, tolerance);
        }
    }
}

// A hundredth of a pixel, of either disparity, is a different pair.
TEST(PaintRds, AHundredthOfAPixelChangesThePair) {
    RdsParams base;
    const Painted reference = Paint(base, 128);
    for (const bool pedestal : {false, true}) {
        RdsParams changed = base;
        (pedestal ? changed.backgroundDisparity : changed.disparity) += 0.01;
        const Painted p = Paint(changed, 128);
        EXPECT_FALSE(p.images.left == reference.images.left && p.images.right == reference.images.right)
            << (pedestal ? "background" : "target");
    }
}

// Where the other eye sees a surface point, it sees it with the same dots:
// with whole-pixel shifts the luminance is equal to the bit away from any
// outline, and inverted (to rounding) with correlation -1.
TEST(PaintRds, MatchedPixelsCarryTheSameDotsInBothEyes) {
    const struct {
        double disparity, background, correlation;
        RdsDots dots;
        RdsTarget target;
    } cases[] = {
        {-4, 0, 1, RdsDots::Scattered, RdsTarget::Square}, {5, -2, 1, RdsDots::Scattered, RdsTarget::Disc},
        {-4, 2, -1, RdsDots::Scattered, RdsTarget::Square}, {4, 0, 1, RdsDots::Lattice, RdsTarget::Square},
        {-6, 2, -1, RdsDots::Lattice, RdsTarget::Disc},
    };
    for (const auto& c : cases) {
        RdsParams params;
        params.disparity = c.disparity;
        params.backgroundDisparity = c.background;
        params.correlation = c.correlation;
        params.dots = c.dots;
        params.target = c.target;
        params.background = 0.4;
        params.contrast = 0.9;
        constexpr int n = 128;
        const Painted p = Paint(params, n);
        const auto at = [](const std::vector<float>& v, int x, int y) {
            return v[static_cast<std::size_t>(y) * static_cast<std::size_t>(n) + static_cast<std::size_t>(x)];
        };
        int checked = 0, unequal = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const float d = at(p.truth.disparityLeft, x, y);
                if (std::isnan(d)) continue;
                const int xr = x + static_cast<int>(d);
                // Away from every outline, in both eyes.
                bool inside = true;
                for (int k = -4; k <= 4 && inside; ++k)
                    for (int j = -4; j <= 4 && inside; ++j) {
                        if (x + k < 0 || xr + k < 0 || x + k >= n || xr + k >= n || y + j < 0 || y + j >= n) {
                            inside = false;
                            break;
                        }
                        inside = at(p.truth.disparityLeft, x + k, y + j) == d && at(p.truth.disparityRight, xr + k, y + j) == d;
                    }
                if (!inside) continue;
                ++checked;
                const double l = at(p.truth.luminanceLeft, x, y) - params.background;
                const double r = at(p.truth.luminanceRight, xr, y) - params.background;
                if (c.correlation > 0 ? l != r : std::fabs(l + r) > 1e-6) ++unequal;
            }
        SCOPED_TRACE(::testing::Message() << "disparity " << c.disparity << ", correlation " << c.correlation);
        EXPECT_GT(checked, n * n / 3);
        EXPECT_EQ(unequal, 0);
    }
}

// The half-occluded strips are where the geometry puts them and as wide as
// the disparity, and nothing else is unmatched; the dots there are the
// other eye's missing ones.
TEST(PaintRds, HalfOcclusionStripsByGeometry) {
    const struct {
        double disparity;
        RdsDots dots;
    } cases[] = {{-4, RdsDots::Scattered}, {4, RdsDots::Scattered}, {-3, RdsDots::Scattered},
                 {6, RdsDots::Scattered}, {-2.5, RdsDots::Scattered}, {1.25, RdsDots::Scattered},
                 {-4, RdsDots::Lattice}, {8, RdsDots::Lattice}};
    const int n = 128;
    for (const auto& c : cases) {
        RdsParams params;
        params.disparity = c.disparity;
        params.dots = c.dots;
        params.targetSizeAuto = false;
        params.targetSize = 40;  // 44 ... 84 at zero disparity
        const Painted p = Paint(params, n);
        const double x0 = 44, x1 = 84, d = c.disparity;
        // Each eye's half of the disparity: -floor(d/2) left, the rest right, in 1/1024 px.
        const double shiftLeft = -std::floor(d * 1024 / 2) / 1024, shiftRight = d + shiftLeft;
        double strip[2][2];  // per eye: [from, to) in pixel centres
        if (d < 0) {
            strip[0][0] = x0 + shiftLeft + d, strip[0][1] = x0 + shiftLeft;   // left of the target
            strip[1][0] = x1 + shiftRight, strip[1][1] = x1 + shiftRight - d;  // right of it
        } else {
            strip[0][0] = x1 - d, strip[0][1] = x1;  // the window's inner right edge
            strip[1][0] = x0, strip[1][1] = x0 + d;  // its inner left edge
        }
        SCOPED_TRACE(::testing::Message() << "disparity " << d);
        for (int eye = 0; eye < 2; ++eye) {
            const auto& map = eye == 0 ? p.truth.disparityLeft : p.truth.disparityRight;
            const auto& mine = eye == 0 ? p.truth.luminanceLeft : p.truth.luminanceRight;
            const auto& other = eye == 0 ? p.truth.luminanceRight : p.truth.luminanceLeft;
            int wrong = 0, stripPixels = 0, sameAsOther = 0;
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x) {
                    const double centre = x + 0.5;
                    const bool expected = y >= 44 && y < 84 && centre >= strip[eye][0] && centre < strip[eye][1];
                    const std::size_t i = static_cast<std::size_t>(y) * n + static_cast<std::size_t>(x);
                    if (std::isnan(map[i]) != expected) ++wrong;
                    if (expected) {
                        ++stripPixels;
                        sameAsOther += mine[i] == other[i];  // the background has zero disparity
                    }
                }
            EXPECT_EQ(wrong, 0) << "eye " << eye;
            EXPECT_GE(stripPixels, static_cast<int>(std::floor(std::fabs(d))) * 40) << "eye " << eye;
            // A strip shows dots the other eye has not there: few pixels agree.
            EXPECT_LT(sameAsOther, stripPixels * 3 / 4) << "eye " << eye;
        }
    }
}

// Column by column across the target's left and right outlines, one image
// alone: the mean, the local variance and the edge density stay those of the
// texture around, at any disparity, so no dot is cut by an outline.
TEST(PaintRds, NoMonocularCueAtTheOutline) {
    const struct {
        double disparity;
        RdsDots dots;
    } cases[] = {{-3.3, RdsDots::Scattered}, {0.05, RdsDots::Scattered}, {2.5, RdsDots::Scattered},
                 {4, RdsDots::Scattered},    {-4, RdsDots::Lattice},     {6, RdsDots::Lattice}};
    const int n = 160, seeds = 100;
    for (const auto& c : cases) {
        RdsParams params;
        params.disparity = c.disparity;
        params.dots = c.dots;
        params.targetSizeAuto = false;
        params.targetSize = 64;  // 48 ... 112
        for (int eye = 0; eye < 2; ++eye) {
            std::vector<double> mean(n, 0.0), edges(n, 0.0), variance(n, 0.0);
            for (int s = 0; s < seeds; ++s) {
                params.seed = static_cast<std::uint64_t>(s) * 7919u + 11u;
                const Painted p = Paint(params, n);
                const auto& l = eye == 0 ? p.truth.luminanceLeft : p.truth.luminanceRight;
                for (int y = 56; y < 104; ++y)
                    for (int x = 1; x < n - 1; ++x) {
                        const std::size_t i = static_cast<std::size_t>(y) * n + static_cast<std::size_t>(x);
                        mean[x] += l[i];
                        edges[x] += std::fabs(l[i + 1] - l[i]);
                        const double local = (l[i - 1] + l[i] + l[i + 1]) / 3;
                        variance[x] += (l[i] - local) * (l[i] - local);
                    }
            }
            // Columns well inside the target and well outside it give the spread.
            const auto check = [&](const std::vector<double>& profile, const char* what) {
                double m = 0, m2 = 0;
                int k = 0;
                for (int x = 8; x < n - 8; ++x) {
                    if (std::fabs(x - 48.0) < 12 || std::fabs(x - 112.0) < 12) continue;
                    m += profile[x], m2 += profile[x] * profile[x], ++k;
                }
                m /= k;
                const double sd = std::sqrt(std::max(0.0, m2 / k - m * m));
                for (int x = 36; x < 124; ++x) {
                    if (std::fabs(x - 48.0) >= 12 && std::fabs(x - 112.0) >= 12) continue;
                    EXPECT_LT(std::fabs(profile[x] - m), 5 * sd + 1e-9)
                        << what << " at column " << x << ", disparity " << c.disparity << ", eye " << eye;
                }
            };
            check(mean, "mean");
            check(edges, "edge density");
            check(variance, "local variance");
        }
    }
}

// The images' correlation between the eyes, where the same surface point lies.
double PixelCorrelation(const RdsParams& params, int n, int seeds) {
    double sxy = 0, sxx = 0, syy = 0;
    RdsParams p = params;
    for (int s = 0; s < seeds; ++s) {
        p.seed = static_cast<std::uint64_t>(s);
        const Painted painted = Paint(p, n);
        for (std::size_t i = 0; i < painted.truth.luminanceLeft.size(); ++i) {
            const double l = painted.truth.luminanceLeft[i] - params.background;
            const double r = painted.truth.luminanceRight[i] - params.background;
            sxy += l * r, sxx += l * l, syy += r * r;
        }
    }
    return sxy / std::sqrt(sxx * syy);
}

TEST(PaintRds, CorrelationFractionsHoldInThePixels) {
    for (const double c : {1.0, 0.5, 0.0, -0.5, -1.0}) {
        RdsParams params;
        params.target = RdsTarget::None;
        params.disparity = 0;
        params.correlation = c;
        params.density = 0.1;
        EXPECT_NEAR(PixelCorrelation(params, 128, 8), c, c == 1.0 || c == -1.0 ? 1e-9 : 0.05) << c;
    }
}

// Mixed polarity keeps the mean at the background's; black dots darken by
// the area they cover, lattice cells by the chance of a dot.
TEST(PaintRds, MeanLuminanceAndDensity) {
    const struct {
        RdsDots dots;
        RdsPolarity polarity;
        RdsDotShape shape;
        double density, background, contrast;
        double darkened;  // the expected fraction of the image covered, for black dots
    } cases[] = {
        {RdsDots::Scattered, RdsPolarity::Mixed, RdsDotShape::Square, 0.5, 0.5, 1, 0},
        {RdsDots::Scattered, RdsPolarity::Mixed, RdsDotShape::Round, 0.9, 0.3, 0.8, 0},
        {RdsDots::Lattice, RdsPolarity::Mixed, RdsDotShape::Square, 0.5, 0.2, 0.5, 0},
        {RdsDots::Scattered, RdsPolarity::Black, RdsDotShape::Square, 0.5, 0.6, 1, 1 - std::exp(-0.5)},
        {RdsDots::Scattered, RdsPolarity::Black, RdsDotShape::Round, 0.2, 0.6, 0.5, 1 - std::exp(-0.2)},
        {RdsDots::Lattice, RdsPolarity::Black, RdsDotShape::Square, 0.3, 0.6, 1, 0.3},
    };
    for (const auto& c : cases) {
        RdsParams params;
        params.dots = c.dots;
        params.polarity = c.polarity;
        params.dotShape = c.shape;
        params.density = c.density;
        params.background = c.background;
        params.contrast = c.contrast;
        double sum = 0;
        std::size_t count = 0;
        for (std::uint64_t seed = 0; seed < 40; ++seed) {
            params.seed = seed;
            const Painted p = Paint(params, 128);
            for (const float v : p.truth.luminanceLeft) sum += v, ++count;
            for (const float v : p.truth.luminanceRight) sum += v, ++count;
        }
        const double mean = sum / static_cast<double>(count);
        const double expected = c.background * (1 - c.contrast * c.darkened);
        // Some 4 standard errors over these seeds.
        EXPECT_NEAR(mean, expected, 0.006 * c.background) << "density " << c.density;
    }
}

// Frame k is the same whatever was painted before; with lifetime L a dot
// is placed anew once every L frames, each at its own phase.
TEST(PaintRds, FramesArePureAndShareByLifetime) {
    RdsParams params;
    params.dots = RdsDots::Lattice;
    params.density = 1;  // a dot in every cell, its polarity the only thing to tell
    params.target = RdsTarget::None;
    params.disparity = 0;
    const int n = 128;
    for (const std::uint32_t lifetime : {0u, 1u, 2u, 4u, 10u}) {
        params.lifetime = lifetime;
        Painted sequence{{StimulusImage(n), StimulusImage(n)}, {}};
        std::vector<std::uint8_t> previous;
        double shared = 0;
        const std::uint32_t frames = 12;
        for (std::uint32_t k = 0; k < frames; ++k) {
            params.frame = k;
            PaintRds(params, sequence.images, sequence.truth);
            std::vector<std::uint8_t> cells;
            for (int y = 0; y < n; y += 2)
                for (int x = 0; x < n; x += 2) cells.push_back(Code(sequence.images.left, x, y));
            if (k > 0) {
                int same = 0;
                for (std::size_t i = 0; i < cells.size(); ++i) same += cells[i] == previous[i];
                shared += static_cast<double>(same) / static_cast<double>(cells.size());
            }
            previous = cells;
        }
        const Painted direct = Paint(params, n);
        EXPECT_TRUE(direct.images.left == sequence.images.left && direct.images.right == sequence.images.right);
        EXPECT_EQ(direct.truth.luminanceLeft, sequence.truth.luminanceLeft);
        // Kept (1 - 1/L), or placed anew with the same polarity by chance (1/2L).
        const double expected = lifetime == 0 ? 1.0 : 1.0 - 1.0 / (2.0 * lifetime);
        EXPECT_NEAR(shared / (frames - 1), expected, 0.01) << "lifetime " << lifetime;
    }
}

// The frame of a session long past: a dot's generation counts from its
// phase, so no frame number wraps or repeats an earlier frame.
TEST(PaintRds, LateFramesDifferFromEarlyOnes) {
    RdsParams params;
    params.lifetime = 3;
    const std::uint32_t frames[] = {0, 1, 4294967295u, 4294967294u, 2147483648u};
    std::vector<StimulusImage> seen;
    for (const std::uint32_t f : frames) {
        params.frame = f;
        const Painted p = Paint(params, 64);
        for (const StimulusImage& s : seen) EXPECT_FALSE(s == p.images.left) << "frame " << f;
        seen.push_back(p.images.left);
    }
}

// Refused before anything is painted, naming the option; kind out-of-range.
TEST(PaintRds, RefusalsNameTheOptionAndPaintNothing) {
    const auto with = [](auto change) {
        RdsParams p;
        change(p);
        return p;
    };
    const struct {
        RdsParams params;
        RdsOption option;
    } cases[] = {
        {with([](RdsParams& p) { p.targetSizeAuto = false, p.targetSize = 129; }), RdsOption::TargetSize},
        {with([](RdsParams& p) { p.targetX = 45; }), RdsOption::TargetX},
        {with([](RdsParams& p) { p.targetY = -45; }), RdsOption::TargetY},
        {with([](RdsParams& p) { p.targetX = 40, p.disparity = -8; }), RdsOption::TargetX},
        {with([](RdsParams& p) { p.border = 45; }), RdsOption::TargetSize},
        {with([](RdsParams& p) { p.target = RdsTarget::Disc, p.targetY = 42, p.border = 2; }), RdsOption::TargetY},
        {with([](RdsParams& p) { p.dots = RdsDots::Lattice, p.disparity = 3; }), RdsOption::Disparity},
        {with([](RdsParams& p) { p.dots = RdsDots::Lattice, p.disparity = 0.5; }), RdsOption::Disparity},
        {with([](RdsParams& p) { p.dots = RdsDots::Lattice, p.backgroundDisparity = 1; }),
         RdsOption::BackgroundDisparity},
        {with([](RdsParams& p) { p.dots = RdsDots::Lattice, p.targetSizeAuto = false, p.targetSize = 45; }),
         RdsOption::TargetSize},
        {with([](RdsParams& p) { p.dots = RdsDots::Lattice, p.targetX = 0.5; }), RdsOption::TargetX},
        {with([](RdsParams& p) { p.dots = RdsDots::Lattice, p.targetY = 0.25; }), RdsOption::TargetY},
        {with([](RdsParams& p) { p.background = 0.6; }), RdsOption::Contrast},
        {with([](RdsParams& p) { p.background = 0.6, p.polarity = RdsPolarity::Black, p.correlation = -0.1; }),
         RdsOption::Contrast},
    };
    for (const auto& c : cases) {
        Painted p{{StimulusImage(128), StimulusImage(128)}, {}};
        const StimulusPair before = p.images;
        try {
            PaintRds(c.params, p.images, p.truth);
            ADD_FAILURE() << RdsOptionName(c.option) << " not refused";
        } catch (const RdsRefusal& e) {
            EXPECT_EQ(e.option(), c.option) << e.message();
            EXPECT_EQ(e.kind(), ErrorKind::OutOfRange);
            EXPECT_EQ(e.message().rfind(std::string(RdsOptionName(c.option)) + ": ", 0), 0u) << e.message();
            EXPECT_FALSE(e.field().has_value());
        }
        EXPECT_TRUE(p.images.left == before.left && p.images.right == before.right);
        EXPECT_FALSE(p.images.left.created());
        EXPECT_TRUE(p.truth.luminanceLeft.empty());
    }
}

// Images of two sides are no pair: refused before a byte is written, rather
// than painted past the smaller one's end.
TEST(PaintRds, ImagesOfTwoSidesAreRefusedUntouched) {
    for (const auto& [left, right] : {std::pair{64, 16}, std::pair{16, 64}}) {
        Painted p{{StimulusImage(left), StimulusImage(right)}, {}};
        const StimulusPair before = p.images;
        EXPECT_THROW(PaintRds(RdsParams{}, p.images, p.truth), std::invalid_argument) << left << " " << right;
        EXPECT_TRUE(p.images.left == before.left && p.images.right == before.right);
        EXPECT_TRUE(p.truth.luminanceLeft.empty());
    }
}

// What the refusals let through: the edge cases that do fit.
TEST(PaintRds, TargetsThatJustFitArePainted) {
    const auto with = [](auto change) {
        RdsParams p;
        change(p);
        return p;
    };
    const RdsParams cases[] = {
        with([](RdsParams& p) { p.targetSizeAuto = false, p.targetSize = 128, p.disparity = 0; }),
        with([](RdsParams& p) { p.targetSizeAuto = false, p.targetSize = 120, p.targetX = 2, p.disparity = 4; }),
        with([](RdsParams& p) { p.dots = RdsDots::Lattice, p.targetX = 1, p.targetY = -1; }),  // cell centres: odd cells
        with([](RdsParams& p) { p.dots = RdsDots::Lattice, p.target = RdsTarget::Disc, p.targetX = 0.7; }),
        with([](RdsParams& p) { p.targetX = 40, p.disparity = 8; }),  // far: the window stays put
        with([](RdsParams& p) { p.target = RdsTarget::Disc, p.targetY = 42; }),
        with([](RdsParams& p) {
            p.dots = RdsDots::Lattice, p.dotSize = 0.3, p.disparity = 0.9, p.target = RdsTarget::None;
        }),
        with([](RdsParams& p) { p.background = 0.6, p.polarity = RdsPolarity::Black; }),
        with([](RdsParams& p) { p.dots = RdsDots::Lattice, p.target = RdsTarget::None, p.disparity = 3; }),
    };
    for (const RdsParams& params : cases) {
        try {
            Paint(params, 128);
        } catch (const RdsRefusal& e) {
            ADD_FAILURE() << e.message();
        }
    }
    // The lattice has a cell corner at the image's centre, so the defaults
    // draw on any image size, odd ones too.
    for (const int side : {97, 128, 301}) {
        RdsParams lattice;
        lattice.dots = RdsDots::Lattice;
        try {
            Paint(lattice, side);
        } catch (const RdsRefusal& e) {
            ADD_FAILURE() << side << ": " << e.message();
        }
    }
    // auto with lattice: the outline on cell boundaries, near a third.
    RdsParams lattice;
    lattice.dots = RdsDots::Lattice;
    lattice.dotSize = 3;
    lattice.targetX = 1.5;  // half a cell from the centre: an odd number of cells across
    lattice.targetY = -1.5;
    lattice.disparity = 3;
    const double size = RdsTargetSize(lattice, 128);
    EXPECT_NEAR(std::fmod(1.5 - size / 2 + 300, 3.0), 0.0, 1e-9) << size;
    EXPECT_EQ(std::fmod(size / 3, 2.0), 1.0) << size;
    EXPECT_NEAR(size, 128.0 / 3, 3);
    EXPECT_NO_THROW(CheckRds(lattice, 128));
}

}  // namespace
}  // namespace stereopair

namespace stereopair {
namespace {

// The nearer surface lies over the farther where their dots meet: a dot of
// the nearer one that reaches over the outline shows whole in both eyes,
// so just across the outline, on the farther surface's side, many pixels
// still match the other eye at the nearer surface's disparity.
TEST(PaintRds, TheNearerSurfaceLiesOnTop) {
    const int n = 128;
    for (const double d : {-4.0, 4.0}) {
        RdsParams params;
        params.disparity = d;
        params.targetSizeAuto = false;
        params.targetSize = 40;  // 44 ... 84
        params.density = 0.8;
        params.dotSize = 4;  // a dot reaching one pixel over the outline covers it whole
        int band = 0, matched = 0;
        for (std::uint64_t seed = 0; seed < 60; ++seed) {
            params.seed = seed;
            const Painted p = Paint(params, n);
            const double nearer = std::min(d, 0.0);
            // The outline in the left eye moves with the nearer surface: -floor(d/2).
            const int shift = static_cast<int>(-std::floor(nearer / 2));
            for (int y = 46; y < 82; ++y)
                for (const int x : {44 + shift - 1, 84 + shift}) {  // just outside the outline
                    // Near target: the background is outside; far: the window is, and it is nearer.
                    const int xr = x + static_cast<int>(d < 0 ? d : 0);
                    const auto i = static_cast<std::size_t>(y * n + x), j = static_cast<std::size_t>(y * n + xr);
                    const bool covered = p.truth.luminanceLeft[i] != static_cast<float>(params.background);
                    if (!covered) continue;
                    ++band;
                    matched += p.truth.luminanceLeft[i] == p.truth.luminanceRight[j];
                }
        }
        // d < 0: the target's dots over the background's; d > 0: the window's over the target's.
        // About 29 % and 49 % match; with the order reversed, 18 % and 32 %.
        EXPECT_GT(matched, band * (d < 0 ? 24 : 41) / 100) << "disparity " << d << ": " << matched << " of " << band;
    }
}

}  // namespace
}  // namespace stereopair

namespace stereopair {
namespace {

// The same bytes on every platform: images, luminance and maps hashed
// (FNV-1a, 64 bits) for a spread of options. The digests were computed by
// this build and agree with GCC and Clang at -O2 and -O3, GCC with
// -march=native, MinGW under wine (the Windows suite runs this test) and
// emscripten under node; they change only when the picture is meant to.
// Built with contraction, -march=native does not give them.
TEST(PaintRds, SameBytesOnEveryPlatform) {
    const struct {
        const char* option;
        const char* value;
        std::uint64_t digest;  // of everything painted so far
    } cases[] = {
        {"", "", 0xfcf7a76bd2e2760aull},
        {"rds-dots", "lattice", 0x0e8b6f1fec8fc44aull},
        {"rds-dot-shape", "round", 0x02cc8a4b15f5c95cull},
        {"rds-gamma", "2.2", 0xfdf0265701334e4cull},
        {"rds-gamma", "linear", 0x09a799e382343e38ull},
        {"rds-disparity", "-1.37", 0x2ad61a338c80dc3cull},
        {"rds-correlation", "-0.3", 0xe20410ea494d5ea4ull},
        {"rds-lifetime", "7", 0x197ed42a2a3b1c8cull},
        {"rds-fixation", "dot", 0xb9d5635b974a2e3bull},
        {"rds-target", "disc", 0xe5579d3dfb8909f4ull},
        {"rds-gamma", "3.9", 0x1d5fb8ccd66cf4c0ull},
        {"rds-dot-size", "2.718", 0xfb7022efe4d74f7bull},
    };
    std::uint64_t h = 1469598103934665603ull;
    const auto add = [&h](const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    for (const auto& c : cases) {
        RdsParams params;
        params.seed = 123456789012345ull;
        params.frame = 77;
        const bool lattice = std::string(c.value) == "lattice";
        params.backgroundDisparity = lattice ? 0 : 0.3;
        if (*c.option) {
            ASSERT_FALSE(SetRdsOption(params, *RdsOptionFromName(c.option), c.value));
        }
        // An odd side, but for the lattice, whose centred target needs an even one.
        const int n = lattice ? 96 : 97;
        const Painted p = Paint(params, n);
        add(p.images.left.data(), p.images.left.pixelCount() * 4);
        add(p.images.right.data(), p.images.right.pixelCount() * 4);
        for (const auto* v : {&p.truth.luminanceLeft, &p.truth.luminanceRight, &p.truth.disparityLeft, &p.truth.disparityRight})
            add(v->data(), v->size() * 4);
        EXPECT_EQ(h, c.digest) << c.option << "=" << c.value << ": " << std::hex << h;
    }
}

// The painter's fast paths (dealt in lanes, whole-column fractions, round
// dots without branches, the converter by the floats' bits) against the
// plain one-at-a-time painter, to the byte, over options that reach every
// path, with seeds, frames, even and odd sides and dot sizes from under a
// pixel to many.
TEST(PaintRds, FastPathsPaintTheBytesOfThePlainPainter) {
    const std::vector<std::vector<std::pair<const char*, const char*>>> optionSets = {
        {},
        {{"rds-dot-shape", "round"}},
        {{"rds-dot-shape", "round"}, {"rds-fixation", "dot"}, {"rds-gamma", "linear"}},
        {{"rds-dots", "lattice"}},
        {{"rds-dots", "lattice"}, {"rds-dot-shape", "round"}, {"rds-target", "disc"}, {"rds-density", "0.3"}},
        {{"rds-disparity", "-1.37"}, {"rds-background-disparity", "0.21"}, {"rds-target", "disc"}},
        {{"rds-correlation", "-0.3"}, {"rds-lifetime", "7"}, {"rds-polarity", "white"}},
        {{"rds-correlation", "0.5"}, {"rds-lifetime", "0"}, {"rds-border", "3.3"}, {"rds-fixation", "nonius"}},
        {{"rds-density", "1"}, {"rds-contrast", "0.4"}, {"rds-gamma", "3.9"}, {"rds-target", "none"}},
        {{"rds-density", "0.05"}, {"rds-polarity", "black"}, {"rds-fixation", "cross"}, {"rds-gamma", "1.3"}},
        {{"rds-disparity", "7.77"}, {"rds-target-x", "-3.1"}, {"rds-target-y", "2.6"}, {"rds-target-size", "20.5"}},
    };
    const double dotSizes[] = {0.5, 1, 2, 2.718, 6.5};
    const int sides[] = {1, 5, 33, 64, 97};
    int painted = 0;
    for (std::size_t o = 0; o < optionSets.size(); ++o)
        for (const double dotSize : dotSizes)
            for (const int side : sides) {
                RdsParams params;
                params.seed = 0x9E3779B97F4A7C15ull * (o + 1) + static_cast<std::uint64_t>(side);
                params.frame = static_cast<std::uint32_t>(o * 31 + static_cast<std::size_t>(side));
                params.backgroundDisparity = 0.3;
                for (const auto& [name, value] : optionSets[o]) ASSERT_FALSE(SetRdsOption(params, *RdsOptionFromName(name), value)) << name;
                params.dotSize = dotSize;
                if (params.dots == RdsDots::Lattice) {
                    params.backgroundDisparity = dotSize;
                    params.disparity = -2 * dotSize;
                }
                try {
                    CheckRds(params, side);
                } catch (const RdsRefusal&) {
                    continue;  // not a pair these options can make at this size
                }
                const Painted fast = Paint(params, side);
                Painted plain{{StimulusImage(side), StimulusImage(side)}, {}};
                rds::PaintRdsPlain(params, plain.images, plain.truth);
                ++painted;
                const auto same = [](const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n) == 0; };
                const std::string what = "options " + std::to_string(o) + ", dot size " + std::to_string(dotSize) +
                                         ", side " + std::to_string(side);
                EXPECT_TRUE(same(fast.images.left.data(), plain.images.left.data(), fast.images.left.pixelCount() * 4)) << what;
                EXPECT_TRUE(same(fast.images.right.data(), plain.images.right.data(), fast.images.right.pixelCount() * 4)) << what;
                EXPECT_TRUE(testing::SameMaps(fast.truth, plain.truth)) << what;
            }
    // Most of the table must make a pair, or it proves little.
    EXPECT_GE(painted, static_cast<int>(optionSets.size() * 25 * 3 / 5));
}

}  // namespace
}  // namespace stereopair
