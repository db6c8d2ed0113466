#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"
#include "image.h"
#include "rds_math.h"

namespace stereopair {

// The research random-dot stereogram: a pure function of its parameters.
// Lengths are in image pixels; disparities are x_right - x_left, negative
// for near. docs/rds.md describes the construction.

enum class RdsDots { Scattered, Lattice };
enum class RdsDotShape { Square, Round };
enum class RdsPolarity { Mixed, Black, White };
enum class RdsTarget { Square, Disc, None };
enum class RdsFixation { None, Cross, Dot, Nonius };

struct RdsParams {
    std::uint64_t seed = 0;
    std::uint32_t frame = 0;
    std::uint32_t lifetime = 1;  // 0: never placed anew
    RdsDots dots = RdsDots::Scattered;
    double dotSize = 2;
    RdsDotShape dotShape = RdsDotShape::Square;
    double density = 0.5;
    RdsPolarity polarity = RdsPolarity::Mixed;
    double background = 0.5;
    double contrast = 1;
    double disparity = 4;  // the target's, from the background's
    double backgroundDisparity = 0;
    RdsTarget target = RdsTarget::Square;
    bool targetSizeAuto = true;
    double targetSize = 0;  // when not auto
    double targetX = 0;
    double targetY = 0;
    double correlation = 1;
    RdsFixation fixation = RdsFixation::None;
    double border = 0;
    rds::GammaKind gamma = rds::GammaKind::Srgb;
    double gammaExponent = 2.2;  // with GammaKind::Power

    bool operator==(const RdsParams&) const = default;
};

// What a pair keeps besides its two images, each side x side, rows from the top.
struct RdsTruth {
    int side = 0;
    std::vector<float> luminanceLeft, luminanceRight;  // linear light, before gamma
    // The disparity of the surface that holds each pixel's centre in that
    // eye; NaN where the other eye does not see that point of it.
    std::vector<float> disparityLeft, disparityRight;
};

// The options, by their names, for refusals: the `rds-…` names.
enum class RdsOption {
    Seed, Frame, Lifetime, Dots, DotSize, DotShape, Density, Polarity, Background, Contrast, Disparity,
    BackgroundDisparity, Target, TargetSize, TargetX, TargetY, Correlation, Fixation, Border, Gamma,
};
inline constexpr int kRdsOptionCount = 20;
std::string_view RdsOptionName(RdsOption option);

// A drawing refused before anything is painted: kind out-of-range, naming
// the option. The window's fields are not involved, so field() is empty and
// option() tells which one.
class RdsRefusal : public ActionError {
public:
    RdsRefusal(RdsOption option, const std::string& why);
    RdsOption option() const noexcept { return option_; }
    std::string_view optionName() const noexcept { return RdsOptionName(option_); }

private:
    RdsOption option_;
};

// Throws RdsRefusal when these parameters cannot make a proper pair on
// images of this side: a target that does not fit, a lattice shift that is
// not whole cells, a lattice target outline off the cell boundaries, or
// light dots brighter than 1.
void CheckRds(const RdsParams& params, int side);

// Paints both images (CheckRds first, so a refusal leaves them as they
// were) and fills `truth`. The images must both be of the same side, else
// std::invalid_argument before anything is painted.
void PaintRds(const RdsParams& params, StimulusPair& images, RdsTruth& truth);

// The target's side or diameter in pixels as drawn, `auto` resolved.
double RdsTargetSize(const RdsParams& params, int side);

}  // namespace stereopair
