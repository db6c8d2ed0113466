// The random-dot painter: a fresh pair with its luminance and disparity maps,
// as dynamic noise paints one every frame. The goal is a scattered pair at
// 512 px, dot size 2, density 0.5, in at most 2 ms; at 120 Hz a frame has 8.3.

#include <benchmark/benchmark.h>

#include "stimulus/rds.h"
#include "stimulus/rds_reference.h"

namespace {

using namespace stereopair;

// range(0): image side; range(1): 0 scattered, 1 lattice, 2 round dots, 3 sub-pixel disparities and a disc.
template <bool kPlain>
void Paint(benchmark::State& state) {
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
        if (kPlain)
            rds::PaintRdsPlain(params, images, truth);
        else
            PaintRds(params, images, truth);
        benchmark::DoNotOptimize(images.left.data());
        benchmark::DoNotOptimize(truth.disparityRight.data());
    }
}
void Rds(benchmark::State& state) { Paint<false>(state); }
// The plain painter, one dot and one pixel at a time, that the fast one matches: the gain, on this machine and load.
void RdsPlain(benchmark::State& state) { Paint<true>(state); }

BENCHMARK(Rds)
    ->Args({512, 0})
    ->Args({512, 1})
    ->Args({512, 2})
    ->Args({512, 3})
    ->Args({300, 0})
    ->Args({1024, 0})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(RdsPlain)->Args({512, 0})->Args({512, 2})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
