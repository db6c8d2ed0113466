// Painter speed against its floor: the same number of random draws plus one
// write of every pixel of both images, which no painter can beat.

#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "export/bmp_encoder.h"
#include "stimulus/rounding.h"
#include "stimulus/session.h"

namespace {

using namespace stereopair;

long DenseDraws(int dotSize) {
    const long cells = RoundHalfEven(kImageSide, dotSize) + 1;
    return 2 * cells * cells;
}

void Dense(benchmark::State& state) {
    Session session;
    session.setField(Field::Edit14, std::to_string(state.range(0)));
    for (auto _ : state) {
        session.press(Press::DrawJulesz);
        benchmark::DoNotOptimize(session.pair().left.data());
        benchmark::DoNotOptimize(session.pair().right.data());
    }
}
BENCHMARK(Dense)->Arg(1)->Arg(2)->Arg(8)->Arg(600)->Arg(2147483647)->Unit(benchmark::kMicrosecond);

void Floor(benchmark::State& state) {
    const long draws = DenseDraws(static_cast<int>(state.range(0)));
    StimulusPair images;
    RandomState random;
    for (auto _ : state) {
        std::uint32_t sum = 0;
        for (long i = 0; i < draws; ++i) sum += RandomBelow(random, 2);
        const Pixel p = sum;
        for (StimulusImage* image : {&images.left, &images.right})
            for (Pixel *at = image->data(), *end = at + kPixelCount; at != end; ++at) *at = p;
        benchmark::DoNotOptimize(images.left.data());
        benchmark::DoNotOptimize(images.right.data());
    }
}
BENCHMARK(Floor)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMicrosecond);

void Sparse(benchmark::State& state) {
    Session session;
    session.setField(Field::Edit14, std::to_string(state.range(0)));
    session.selectType(1);
    for (auto _ : state) {
        session.press(Press::DrawSparse);
        benchmark::DoNotOptimize(session.pair().left.data());
    }
}
BENCHMARK(Sparse)->Arg(2)->Arg(300)->Arg(2147483647)->Unit(benchmark::kMicrosecond);

void Occluder(benchmark::State& state) {
    Session session;
    session.setField(Field::Edit10, "-2147483648");  // the whole image, the largest band there is
    session.setField(Field::Edit11, "2147483646");
    session.selectOccluder(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        session.press(Press::DrawOccluder);
        benchmark::DoNotOptimize(session.pair().left.data());
    }
}
BENCHMARK(Occluder)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void Encode(benchmark::State& state) {
    StimulusPair images;
    for (auto _ : state) benchmark::DoNotOptimize(EncodeBmp(images.left).data());
}
BENCHMARK(Encode)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
