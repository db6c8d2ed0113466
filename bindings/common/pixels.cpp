#include "pixels.h"

#include <cstring>

// The hand-made variants take the native order, blue, green, red, 0xFF.
#if (defined(__x86_64__) || defined(__i386__)) && !defined(STEREOPAIR_PIXEL_RGBA)
#include <immintrin.h>
#define STEREOPAIR_X86 1
#endif

namespace stereopair::bindings {

namespace {

// GCC vectorises the plain loops only poorly for these byte patterns: a
// three-byte stride, and a transposition. Hand-made variants run where
// they pay (bench/bindings_pixels).

void CopyRgbPlain(const Pixel* in, std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, out += 3) {
        const ColorValue c = ColorFromPixel(in[i]);
        out[0] = static_cast<std::uint8_t>(c);
        out[1] = static_cast<std::uint8_t>(c >> 8);
        out[2] = static_cast<std::uint8_t>(c >> 16);
    }
}

#if STEREOPAIR_X86
// Eight pixels a step: each 128-bit lane turns four words into twelve
// bytes, then the two lanes' bytes are packed together. Every store writes
// eight bytes past its own, which the next store overwrites; the last
// pixels go the plain way.
__attribute__((target("avx2"))) void CopyRgbAvx2(const Pixel* in, std::uint8_t* out, std::size_t count) {
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                                           2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i pack = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    std::size_t i = 0;
    for (; i + 11 <= count; i += 8, out += 24) {
        const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i rgb = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(words, order), pack);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), rgb);
    }
    CopyRgbPlain(in + i, out, count - i);
}
#endif

using CopyRgbFunction = void (*)(const Pixel*, std::uint8_t*, std::size_t);

CopyRgbFunction ChooseCopyRgb() {
#if STEREOPAIR_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return CopyRgbAvx2;
#endif
    return CopyRgbPlain;
}

const CopyRgbFunction kCopyRgb = ChooseCopyRgb();

void CopyPlanesPlain(const Pixel* pixels, int width, int height, int fromColumn, int fromRow, std::uint8_t* red,
                     std::uint8_t* green, std::uint8_t* blue) {
    for (int col = 0; col < width; ++col) {
        const std::size_t column = static_cast<std::size_t>(col) * static_cast<std::size_t>(height);
        for (int row = col < fromColumn ? fromRow : 0; row < height; ++row) {
            const ColorValue c = ColorFromPixel(pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                                                       static_cast<std::size_t>(col)]);
            red[column + static_cast<std::size_t>(row)] = static_cast<std::uint8_t>(c);
            green[column + static_cast<std::size_t>(row)] = static_cast<std::uint8_t>(c >> 8);
            blue[column + static_cast<std::size_t>(row)] = static_cast<std::uint8_t>(c >> 16);
        }
    }
}

#if defined(__SSE2__) && !defined(STEREOPAIR_PIXEL_RGBA)
// Blocks of sixteen rows by four columns. Four rows' pixels, byte-interleaved,
// give each column's blue, green, red and 0xFF bytes of those rows as four
// 32-bit words; four such groups, word-transposed, give each column's 16
// bytes of one channel, stored at once. Returns the first row left over.
int CopyPlanesSse2(const Pixel* pixels, int width, int height, int columns, std::uint8_t* red, std::uint8_t* green,
                   std::uint8_t* blue) {
    const std::size_t stride = static_cast<std::size_t>(width);
    const auto rows4 = [&](int row, int col, __m128i out[4]) {
        const Pixel* in = pixels + static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(col);
        const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + stride));
        const __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * stride));
        const __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * stride));
        const __m128i a = _mm_unpacklo_epi8(x0, x1), b = _mm_unpackhi_epi8(x0, x1);
        const __m128i c = _mm_unpacklo_epi8(x2, x3), d = _mm_unpackhi_epi8(x2, x3);
        out[0] = _mm_unpacklo_epi16(a, c);
        out[1] = _mm_unpackhi_epi16(a, c);
        out[2] = _mm_unpacklo_epi16(b, d);
        out[3] = _mm_unpackhi_epi16(b, d);
    };
    const auto store = [](std::uint8_t* at, __m128i bytes) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), bytes); };
    const int rows = height - height % 4;
    for (int col = 0; col < columns; col += 4) {
        int row = 0;
        for (; row + 16 <= rows; row += 16) {
            __m128i q[4][4];  // q[k][c]: rows row+4k ... row+4k+3 of column col+c
            for (int k = 0; k < 4; ++k) rows4(row + 4 * k, col, q[k]);
            for (int c = 0; c < 4; ++c) {
                const __m128i blueGreen01 = _mm_unpacklo_epi32(q[0][c], q[1][c]);
                const __m128i blueGreen23 = _mm_unpacklo_epi32(q[2][c], q[3][c]);
                const __m128i red01 = _mm_unpackhi_epi32(q[0][c], q[1][c]);
                const __m128i red23 = _mm_unpackhi_epi32(q[2][c], q[3][c]);
                const std::size_t at = static_cast<std::size_t>(col + c) * static_cast<std::size_t>(height) +
                                       static_cast<std::size_t>(row);
                store(blue + at, _mm_unpacklo_epi64(blueGreen01, blueGreen23));
                store(green + at, _mm_unpackhi_epi64(blueGreen01, blueGreen23));
                store(red + at, _mm_unpacklo_epi64(red01, red23));
            }
        }
        for (; row < rows; row += 4) {
            __m128i q[4];
            rows4(row, col, q);
            for (int c = 0; c < 4; ++c) {
                std::uint32_t words[4];
                _mm_storeu_si128(reinterpret_cast<__m128i*>(words), q[c]);
                const std::size_t at = static_cast<std::size_t>(col + c) * static_cast<std::size_t>(height) +
                                       static_cast<std::size_t>(row);
                std::memcpy(blue + at, &words[0], 4);
                std::memcpy(green + at, &words[1], 4);
                std::memcpy(red + at, &words[2], 4);
            }
        }
    }
    return rows;
}
#endif

}  // namespace

void CopyRgb(const Pixel* pixels, std::size_t count, std::uint8_t* rgb) { kCopyRgb(pixels, rgb, count); }

// Where the image lies in this order already, a copy; else a swap of red
// and blue, which the compiler vectorises well as it stands.
void CopyRgba(const Pixel* pixels, std::size_t count, std::uint8_t* rgba) {
#if defined(STEREOPAIR_PIXEL_RGBA)
    std::memcpy(rgba, pixels, count * sizeof(Pixel));
#else
    for (std::size_t i = 0; i < count; ++i) {
        const Pixel p = pixels[i];
        const std::uint32_t word = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
        std::memcpy(rgba + 4 * i, &word, 4);
    }
#endif
}

void CopyPlanes(const Pixel* pixels, int width, int height, std::uint8_t* red, std::uint8_t* green,
                std::uint8_t* blue) {
    int columns = 0, rows = 0;  // the block done fast; the plain loop does the rest
#if defined(__SSE2__) && !defined(STEREOPAIR_PIXEL_RGBA)
    columns = width - width % 4;
    rows = CopyPlanesSse2(pixels, width, height, columns, red, green, blue);
#endif
    CopyPlanesPlain(pixels, width, height, columns, rows, red, green, blue);
}

void PixelsFromRgb(const std::uint8_t* rgb, std::size_t count, Pixel* pixels) {
    for (std::size_t i = 0; i < count; ++i, rgb += 3)
        pixels[i] = PixelFromColor(ColorValue{rgb[0]} | ColorValue{rgb[1]} << 8 | ColorValue{rgb[2]} << 16);
}

}  // namespace stereopair::bindings
