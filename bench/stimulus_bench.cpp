// Painter speed against its floor: the same number of random draws plus one
// write of every pixel of both images, which no painter can beat.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <string>

#include "bmp/bmp_encoder.h"
#include "session/session.h"
#include "stimulus/rounding.h"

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
    session.selectType(StimulusType::CaptureSparse);
    for (auto _ : state) {
        session.press(Press::DrawSparse);
        benchmark::DoNotOptimize(session.pair().left.data());
        benchmark::DoNotOptimize(session.pair().right.data());
    }
}
BENCHMARK(Sparse)
    ->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(8)->Arg(10)->Arg(11)->Arg(300)->Arg(2147483647)
    ->Unit(benchmark::kMicrosecond);

// Both stereograms at the default fields at other image sizes: the work
// grows with the number of pixels, N squared.
void DenseAtSize(benchmark::State& state) {
    Session session;
    session.setOption(Option::ImageSize, static_cast<OptionValue>(state.range(0)));
    for (auto _ : state) {
        session.press(Press::DrawJulesz);
        benchmark::DoNotOptimize(session.pair().left.data());
        benchmark::DoNotOptimize(session.pair().right.data());
    }
}
BENCHMARK(DenseAtSize)->Arg(300)->Arg(600)->Arg(1200)->Unit(benchmark::kMicrosecond);

void SparseAtSize(benchmark::State& state) {
    Session session;
    session.setOption(Option::ImageSize, static_cast<OptionValue>(state.range(0)));
    session.selectType(StimulusType::CaptureSparse);
    for (auto _ : state) {
        session.press(Press::DrawSparse);
        benchmark::DoNotOptimize(session.pair().left.data());
        benchmark::DoNotOptimize(session.pair().right.data());
    }
}
BENCHMARK(SparseAtSize)->Arg(300)->Arg(600)->Arg(1200)->Unit(benchmark::kMicrosecond);

// The sparse action done the plain way at the default disparity (shift 2, both
// layers shifted): clear both images row by row, draw each layer's codes, write
// every dot as a clipped DotSize x DotSize square straight into the pixels.
void PlainDot(StimulusImage& image, int x, int y, int dotSize, Pixel black) {
    const int left = std::max(x, 0), right = std::min(x + dotSize, kImageSide);
    const int top = std::max(y, 0), bottom = std::min(y + dotSize, kImageSide);
    for (int py = top; py < bottom; ++py)
        for (int px = left; px < right; ++px) image.row(py)[px] = black;
}

void SparseFloor(benchmark::State& state) {
    const int dotSize = static_cast<int>(state.range(0));
    const int shift = 2;
    const Pixel white = PixelFromColor(kWhite), black = PixelFromColor(kBlack);
    StimulusPair images;
    RandomState random;
    std::array<std::uint8_t, 76 * 76> codes;
    for (auto _ : state) {
        for (StimulusImage* image : {&images.left, &images.right})
            for (int y = 0; y < kImageSide; ++y) {
                Pixel* row = image->row(y);
                const Pixel inside = y == 0 || y == kImageSide - 1 ? black : white;
                row[0] = black;
                for (int x = 1; x < kImageSide - 1; ++x) row[x] = inside;
                row[kImageSide - 1] = black;
            }
        std::uint32_t sum = 0;
        for (int layer = 0; layer < 2; ++layer) {
            for (auto& code : codes) sum += code = static_cast<std::uint8_t>(RandomBelow(random, 16));
            const int offset = layer == 0 ? 0 : -2;
            const int bandLast = layer == 0 ? 49 : 50;
            for (int i = 0; i < 76; ++i) {
                const int s = i >= 25 && i <= bandLast ? shift : 0;
                for (int j = 0; j < 76; ++j) {
                    const int code = codes[static_cast<std::size_t>(i * 76 + j)];
                    const int x = 4 * i + code % 4 + offset, y = 4 * j + code / 4 + offset;
                    PlainDot(images.left, x - s, y, dotSize, black);
                    PlainDot(images.right, x + s, y, dotSize, black);
                }
            }
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(images.left.data());
        benchmark::DoNotOptimize(images.right.data());
    }
}
BENCHMARK(SparseFloor)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(300)->Unit(benchmark::kMicrosecond);

// Both images cleared to white with the black frame, against one plain write
// of every pixel of both.
void Clear(benchmark::State& state) {
    StimulusPair images;
    for (auto _ : state) {
        ClearStimulus(images);
        benchmark::DoNotOptimize(images.left.data());
        benchmark::DoNotOptimize(images.right.data());
    }
}
BENCHMARK(Clear)->Unit(benchmark::kMicrosecond);

void ClearFloor(benchmark::State& state) {
    StimulusPair images;
    Pixel p = 0;
    for (auto _ : state) {
        ++p;
        for (StimulusImage* image : {&images.left, &images.right})
            for (Pixel *at = image->data(), *end = at + kPixelCount; at != end; ++at) *at = p;
        benchmark::DoNotOptimize(images.left.data());
        benchmark::DoNotOptimize(images.right.data());
    }
}
BENCHMARK(ClearFloor)->Unit(benchmark::kMicrosecond);

void Occluder(benchmark::State& state) {
    Session session;
    session.setField(Field::Edit10, "-2147483648");  // the whole image, the largest band there is
    session.setField(Field::Edit11, "2147483646");
    session.selectOccluder(static_cast<OccluderShape>(state.range(0)));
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
