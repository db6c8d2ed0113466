// The random-dot painter: a fresh pair with its luminance and disparity maps,
// as dynamic noise paints one every frame. The goal is a scattered pair at
// 512 px, dot size 2, density 0.5, in at most 2 ms; at 120 Hz a frame has 8.3.

#include <benchmark/benchmark.h>

#include "stimulus/rds.h"

namespace {

using namespace stereopair;

// range(0): image side; range(1): 0 scattered, 1 lattice, 2 round dots, 3 sub-pixel disparities and a disc.
void Rds(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    RdsParams params;
    switch (state.range(1)) {
    case 1: params.dots = RdsDots::Lattice; break;
    case 2: params.dotShape = RdsDotShape::Round; break;
    case 3:
        params.disparity = -1.37;
        params.backgroundDisparity = 0.21;
        params.target = RdsTarget::Disc;
        break;
    default: break;
    }
    StimulusPair images{StimulusImage(side), StimulusImage(side)};
    RdsTruth truth;
    for (auto _ : state) {
        ++params.frame;
        PaintRds(params, images, truth);
        benchmark::DoNotOptimize(images.left.data());
        benchmark::DoNotOptimize(truth.disparityRight.data());
    }
}
BENCHMARK(Rds)
    ->Args({512, 0})
    ->Args({512, 1})
    ->Args({512, 2})
    ->Args({512, 3})
    ->Args({300, 0})
    ->Args({1024, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
