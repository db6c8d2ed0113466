// The random-dot painter from any option texts and numbers, on small images.
// Beyond the sanitizers: an option either takes its value or refuses it and
// leaves the parameters; a drawing either refuses before it paints or gives
// luminance in 0 ... 1, maps holding only the drawn surfaces' disparities or
// NaN, and images that are the luminance through the gamma table.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "stimulus/rds.h"
#include "stimulus/rds_options.h"

namespace {

using namespace stereopair;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "rds check failed: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const int side = in.ConsumeIntegralInRange(16, 80);
    RdsParams params;
    for (int round = 0; round < 24 && in.remaining_bytes() > 0; ++round) {
        const auto option = static_cast<RdsOption>(in.ConsumeIntegralInRange(0, kRdsOptionCount - 1));
        const RdsParams before = params;
        std::optional<std::string> why;
        if (in.ConsumeBool())
            why = SetRdsOption(params, option, in.ConsumeRandomLengthString(24));
        else
            why = SetRdsOptionNumber(params, option, in.ConsumeFloatingPoint<double>());
        if (why && !(params == before)) Fail("a refused value changed the parameters");
        if (!why) {
            RdsParams again;
            again = params;
            if (SetRdsOption(again, option, FormatRdsOption(params, option)) || !(again == params))
                Fail("a value does not format back to itself");
        }
    }
    // Small dots on a large lattice would only be slow, not wrong.
    if (params.dotSize < 1) params.dotSize = 1;

    StimulusPair images{StimulusImage(side), StimulusImage(side)};
    const StimulusPair blank = images;
    RdsTruth truth;
    try {
        PaintRds(params, images, truth);
    } catch (const RdsRefusal& e) {
        if (e.kind() != ErrorKind::OutOfRange || !(images.left == blank.left) || !(images.right == blank.right) ||
            !truth.luminanceLeft.empty())
            Fail("a refusal painted something");
        return 0;
    }
    const rds::GammaTable table(params.gamma, params.gammaExponent);
    // The disparities as kept: 1/1024 px, or whole cells with a lattice.
    const auto units = [](double px) { return std::floor(px * 1024 + 0.5); };
    const double cell = std::max(1.0, units(params.dotSize));
    const auto kept = [&](double px) {
        return static_cast<float>(params.dots == RdsDots::Lattice ? std::floor(px / params.dotSize + 0.5) * cell / 1024
                                                                   : units(px) / 1024);
    };
    const float allowed[2] = {kept(params.backgroundDisparity),
                              params.dots == RdsDots::Lattice
                                  ? static_cast<float>((std::floor(params.backgroundDisparity / params.dotSize + 0.5) +
                                                        std::floor(params.disparity / params.dotSize + 0.5)) * cell / 1024)
                                  : kept(params.backgroundDisparity + params.disparity)};
    const std::size_t n = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
    for (int eye = 0; eye < 2; ++eye) {
        const auto& lum = eye == 0 ? truth.luminanceLeft : truth.luminanceRight;
        const auto& map = eye == 0 ? truth.disparityLeft : truth.disparityRight;
        const StimulusImage& image = eye == 0 ? images.left : images.right;
        if (lum.size() != n || map.size() != n) Fail("maps of the wrong size");
        for (std::size_t i = 0; i < n; ++i) {
            if (!(lum[i] >= 0.0f && lum[i] <= 1.0f)) Fail("luminance outside 0 ... 1");
            const int x = static_cast<int>(i % static_cast<std::size_t>(side)), y = static_cast<int>(i / static_cast<std::size_t>(side));
            if ((image.colorAt(x, y) & 0xFFu) != table.code(lum[i])) Fail("an image pixel that is not its luminance");
            // Each surface's disparity as drawn: the background's, the target's, or the border's 0.
            const float d = map[i];
            if (!std::isnan(d) && d != allowed[0] && d != allowed[1] && d != 0.0f) Fail("a disparity no surface has");
        }
    }
    return 0;
}
