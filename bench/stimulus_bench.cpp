// Painter speed against its floor: the same number of random draws plus one
// write of every pixel of both images, which no painter can beat.

#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "export/bmp_encoder.h"
#include "stimulus/painters.h"
#include "stimulus/rounding.h"

namespace {

using namespace stereopair;

class BenchFields : public FieldSource {
public:
    BenchFields() {
        for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = std::string(kDefaultFieldTexts[i]);
    }
    std::string fieldText(int editNumber) const override { return texts[static_cast<std::size_t>(editNumber - 1)]; }
    std::array<std::string, kFieldCount> texts;
};

long DenseDraws(int dotSize) {
    const long cells = RoundHalfEven(kImageSide, dotSize) + 1;
    return 2 * cells * cells;
}

void Dense(benchmark::State& state) {
    BenchFields fields;
    fields.texts[13] = std::to_string(state.range(0));
    StimulusPair images;
    RandomState random;
    for (auto _ : state) {
        drawJulesz(fields, images, random);
        benchmark::DoNotOptimize(images.left.data());
        benchmark::DoNotOptimize(images.right.data());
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
    BenchFields fields;
    fields.texts[13] = std::to_string(state.range(0));
    StimulusPair images;
    RandomState random;
    for (auto _ : state) {
        drawSparse(fields, 1, images, random);
        benchmark::DoNotOptimize(images.left.data());
    }
}
BENCHMARK(Sparse)->Arg(2)->Arg(300)->Arg(2147483647)->Unit(benchmark::kMicrosecond);

void Occluder(benchmark::State& state) {
    BenchFields fields;
    fields.texts[9] = "-2147483648";  // the whole image, the largest band there is
    fields.texts[10] = "2147483646";
    StimulusPair images;
    for (auto _ : state) {
        drawOccluder(fields, static_cast<int>(state.range(0)), images);
        benchmark::DoNotOptimize(images.left.data());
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
