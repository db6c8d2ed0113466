// Painter speed against its floors: the same pair painted by plain C as fast
// as it can (bench/dense_floor.c, checked pixel for pixel against the action
// before it is timed), and the memory-bandwidth line, one plain write of
// every pixel of both images (2 N^2 4-byte stores), which no painter can beat.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "dense_floor.h"
#include "bmp/bmp_encoder.h"
#include "session/session.h"
#include "stimulus/rounding.h"

namespace {

using namespace stereopair;

// The session is built and its field filled before the loop, so only the press is timed. The dot
// size goes in as text, as the field takes it. The last two sizes, 600 and 2147483647, are larger
// than the image side.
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

// The dense action at image side range(0) and dot size range(1), the other
// fields at their defaults (disparity 4).
void DenseAtSize(benchmark::State& state) {
    Session session;
    session.setOption(Option::ImageSize, static_cast<OptionValue>(state.range(0)));
    session.setField(Field::Edit14, std::to_string(state.range(1)));
    for (auto _ : state) {
        session.press(Press::DrawJulesz);
        benchmark::DoNotOptimize(session.pair().left.data());
        benchmark::DoNotOptimize(session.pair().right.data());
    }
    state.SetBytesProcessed(state.iterations() * 2 * state.range(0) * state.range(0) * 4);
}
BENCHMARK(DenseAtSize)
    ->ArgsProduct({{300, 600, 1200, 4096}, {1, 2}})
    ->Unit(benchmark::kMicrosecond);

// The same pairs from the plain C floor, at the same sizes; it must give the
// action's pixels and random state, else it is no floor.
void Floor(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    const int dotSize = static_cast<int>(state.range(1));
    Session session;
    session.setOption(Option::ImageSize, side);
    session.setField(Field::Edit14, std::to_string(dotSize));
    session.setRandomState(777);
    session.press(Press::DrawJulesz);
    StimulusPair images{StimulusImage(side), StimulusImage(side)};
    std::vector<std::uint32_t> streams(static_cast<std::size_t>(side) + 2);
    std::vector<std::uint8_t> cells(static_cast<std::size_t>(side) + 2);
    const floor_scratch scratch{streams.data(), cells.data()};
    const int half = static_cast<int>(RoundHalfEven(4, 2));
    std::uint32_t random = 777;
    floor_dense_pair(images.left.data(), images.right.data(), side, dotSize, half, &random, scratch);
    if (!(images.left == session.pair().left && images.right == session.pair().right &&
          random == session.randomState())) {
        state.SkipWithError("the C floor's pair differs from the action's");
        return;
    }
    for (auto _ : state) {
        floor_dense_pair(images.left.data(), images.right.data(), side, dotSize, half, &random, scratch);
        benchmark::DoNotOptimize(images.left.data());
        benchmark::DoNotOptimize(images.right.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 2 * state.range(0) * state.range(0) * 4);
}
BENCHMARK(Floor)
    ->Args({300, 1})->Args({300, 2})->Args({300, 8})
    ->ArgsProduct({{600, 1200, 4096}, {1, 2}})
    ->Unit(benchmark::kMicrosecond);

// The memory-bandwidth line: every pixel of both images written once, a new
// value each time, by the plain loop (range(1) 0) or by row copies (1), the
// two ways plain C has.
void Line(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    const auto write = state.range(1) == 0 ? &floor_write_pair : &floor_copy_pair;
    StimulusPair images{StimulusImage(side), StimulusImage(side)};
    std::uint32_t value = 0;
    for (auto _ : state) {
        write(images.left.data(), images.right.data(), side, ++value);
        benchmark::DoNotOptimize(images.left.data());
        benchmark::DoNotOptimize(images.right.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 2 * state.range(0) * state.range(0) * 4);
}
BENCHMARK(Line)->ArgsProduct({{300, 600, 1200, 4096}, {0, 1}})->Unit(benchmark::kMicrosecond);

// The stimulus type is selected once, ahead of the loop, so the timing holds the drawing press
// alone. The session is reused, so each press paints over the pair left by the one before.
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

// The sparse stereogram at the default fields at other image sizes: the
// work grows with the number of pixels, N squared.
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
BENCHMARK(SparseAtSize)->Arg(300)->Arg(600)->Arg(1200)->Arg(4096)->Unit(benchmark::kMicrosecond);

// The sparse action done the plain way at the default disparity (shift 2, both
// layers shifted): clear both images row by row, draw each layer's codes (in
// the lanes, as the painter does), write every dot as a clipped DotSize x
// DotSize square straight into the pixels.
void PlainDot(StimulusImage& image, int x, int y, int dotSize, Pixel black) {
    // Clips to half-open ranges: at x = -2 and size 4 the columns written are 0 and 1, and a dot
    // wholly outside leaves an empty range, so nothing is written. The sum x + dotSize must fit an
    // int, which holds for the sizes registered below, up to 300.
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
            DrawBelow(random, 16, codes.data(), codes.size());
            for (auto code : codes) sum += code;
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

// Both images cleared to white with the black frame (against Line/300).
void Clear(benchmark::State& state) {
    StimulusPair images;
    for (auto _ : state) {
        ClearStimulus(images);
        benchmark::DoNotOptimize(images.left.data());
        benchmark::DoNotOptimize(images.right.data());
    }
}
BENCHMARK(Clear)->Unit(benchmark::kMicrosecond);

void Occluder(benchmark::State& state) {
    Session session;
    session.setField(Field::Edit10, "-2147483648");  // the whole image, the largest band there is
    session.setField(Field::Edit11, "2147483646");
    // The argument, 0 or 1, is cast straight to the shape, so it must stay a valid enumerator
    // value.
    session.selectOccluder(static_cast<OccluderShape>(state.range(0)));
    for (auto _ : state) {
        session.press(Press::DrawOccluder);
        benchmark::DoNotOptimize(session.pair().left.data());
    }
}
BENCHMARK(Occluder)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void Encode(benchmark::State& state) {
    StimulusPair images;
    // The encoder gets images nothing was drawn into. Passing on the result's data pointer keeps
    // the encoding from being optimised away.
    for (auto _ : state) benchmark::DoNotOptimize(EncodeBmp(images.left).data());
}
BENCHMARK(Encode)->Unit(benchmark::kMicrosecond);

}  // namespace

// Defines main, so it has to stand outside the namespace; it runs the benchmarks registered above.
BENCHMARK_MAIN();
