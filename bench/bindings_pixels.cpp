// The binding layer's pixel copies against the plain loops they stand in
// for, on one 300 x 300 image:
//   build/bench/bindings_pixels --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bindings/common/pixels.h"
#include "stimulus/image.h"

namespace {

using stereopair::Pixel;
constexpr int kSide = stereopair::kImageSide;
constexpr std::size_t kCount = stereopair::kPixelCount;

// The fixed seed gives every benchmark the same pixels on each run, so their times can be
// compared. The top byte is always 0xFF; the low 24 bits are random.
std::vector<Pixel> Image() {
    std::mt19937 random(1);
    std::vector<Pixel> pixels(kCount);
    for (Pixel& p : pixels) p = 0xFF000000u | (random() & 0xFFFFFFu);
    return pixels;
}

// Takes red, green and blue from bits 16, 8 and 0 up: 0xFF102030 becomes the bytes 0x10, 0x20,
// 0x30. `out` needs room for 3 * count bytes.
void PlainRgb(const Pixel* in, std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, out += 3) {
        out[0] = static_cast<std::uint8_t>(in[i] >> 16);
        out[1] = static_cast<std::uint8_t>(in[i] >> 8);
        out[2] = static_cast<std::uint8_t>(in[i]);
    }
}

// Reads an image stored row by row and writes planes stored column by column. With a side of 300,
// the pixel at row 2, column 1 is read from index 601 and written to index 302 of each plane.
void PlainPlanes(const Pixel* in, std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue) {
    for (int col = 0; col < kSide; ++col)
        for (int row = 0; row < kSide; ++row) {
            const Pixel p = in[row * kSide + col];
            const std::size_t at = static_cast<std::size_t>(col * kSide + row);
            red[at] = static_cast<std::uint8_t>(p >> 16);
            green[at] = static_cast<std::uint8_t>(p >> 8);
            blue[at] = static_cast<std::uint8_t>(p);
        }
}

// The image and the output buffer are made before the timed loop, so only `copy` is measured.
// bytesPerPixel must cover all that `copy` writes, or it runs past the end of `out`.
template <typename Copy>
void Run(benchmark::State& state, std::size_t bytesPerPixel, Copy copy) {
    const std::vector<Pixel> pixels = Image();
    std::vector<std::uint8_t> out(bytesPerPixel * kCount);
    for (auto _ : state) {
        copy(pixels.data(), out.data());
        // Nothing reads the output, so these two calls keep the compiler from dropping the copy.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void RgbLayer(benchmark::State& state) {
    Run(state, 3, [](const Pixel* in, std::uint8_t* out) { stereopair::bindings::CopyRgb(in, kCount, out); });
}
void RgbPlain(benchmark::State& state) {
    Run(state, 3, [](const Pixel* in, std::uint8_t* out) { PlainRgb(in, out, kCount); });
}
void RgbaLayer(benchmark::State& state) {
    Run(state, 4, [](const Pixel* in, std::uint8_t* out) { stereopair::bindings::CopyRgba(in, kCount, out); });
}
void PlanesLayer(benchmark::State& state) {
    Run(state, 3, [](const Pixel* in, std::uint8_t* out) {
        // One buffer of 3 * kCount bytes holds the three planes back to back, starting at 0,
        // kCount and 2 * kCount.
        stereopair::bindings::CopyPlanes(in, kSide, kSide, out, out + kCount, out + 2 * kCount);
    });
}
void PlanesPlain(benchmark::State& state) {
    Run(state, 3, [](const Pixel* in, std::uint8_t* out) { PlainPlanes(in, out, out + kCount, out + 2 * kCount); });
}

BENCHMARK(RgbLayer);
BENCHMARK(RgbPlain);
BENCHMARK(RgbaLayer);
BENCHMARK(PlanesLayer);
BENCHMARK(PlanesPlain);

}  // namespace

BENCHMARK_MAIN();
