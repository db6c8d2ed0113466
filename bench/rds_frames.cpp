// The random-dot painter's pair, timed by a plain clock, so that the same
// source runs natively and as WebAssembly under node (bench/rds_wasm.sh,
// before the browser package paints this stereogram): the median of
// `turns` turns of `frames` fresh frames each, per frame, after a warm-up
// turn, and an FNV-1a digest of the last pair's images, luminance and maps,
// which must agree between the two.
//
//   rds_frames [side [frames [turns [round]]]]   (512 100 9 0)

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "stimulus/rds.h"

using namespace stereopair;

int main(int argc, char** argv) {
    const int side = argc > 1 ? std::atoi(argv[1]) : 512;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 100;
    const int turns = argc > 3 ? std::atoi(argv[3]) : 9;
    RdsParams params;
    if (argc > 4 && std::atoi(argv[4]) != 0) params.dotShape = RdsDotShape::Round;
    StimulusPair images{StimulusImage(side), StimulusImage(side)};
    RdsTruth truth;
    std::vector<double> perFrame;
    for (int turn = -1; turn < turns; ++turn) {
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < frames; ++f) {
            ++params.frame;
            PaintRds(params, images, truth);
        }
        const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
        if (turn >= 0) perFrame.push_back(took.count() / frames);
    }
    std::sort(perFrame.begin(), perFrame.end());
    std::uint64_t h = 1469598103934665603ull;
    const auto add = [&h](const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    add(images.left.data(), images.left.pixelCount() * 4);
    add(images.right.data(), images.right.pixelCount() * 4);
    for (const auto* v : {&truth.luminanceLeft, &truth.luminanceRight, &truth.disparityLeft, &truth.disparityRight})
        add(v->data(), v->size() * 4);
    std::printf("%s %d px: median %.0f us per pair (%d turns of %d frames; fastest %.0f), digest %016llx\n",
                params.dotShape == RdsDotShape::Round ? "round" : "scattered", side, perFrame[perFrame.size() / 2],
                turns, frames, perFrame.front(), static_cast<unsigned long long>(h));
}
