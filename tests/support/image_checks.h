#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>

#include "session/session.h"
#include "stimulus/image.h"
#include "stimulus/rds.h"
#include "stimulus/random.h"

namespace stereopair::testing {

// Equal images, or the first differing pixel.
inline ::testing::AssertionResult SamePixels(const StimulusImage& actual, const StimulusImage& expected) {
    if (actual.side() != expected.side())
        return ::testing::AssertionFailure() << "the image is " << actual.side() << " pixels square, expected "
                                             << expected.side();
    for (int y = 0; y < actual.side(); ++y)
        for (int x = 0; x < actual.side(); ++x)
            if (actual.colorAt(x, y) != expected.colorAt(x, y)) {
                std::ostringstream out;
                out << "pixel (" << x << ", " << y << ") is 0x" << std::hex << actual.colorAt(x, y) << ", expected 0x"
                    << expected.colorAt(x, y);
                return ::testing::AssertionFailure() << out.str();
            }
    return ::testing::AssertionSuccess();
}

// How many pixels of `image` differ from what `rgbAt(x, y)` gives (0xRRGGBB),
// wherever those come from: a screen, a file read back, a widget.
template <typename RgbAt>
int DifferingPixels(const StimulusImage& image, RgbAt&& rgbAt) {
    int differing = 0;
    for (int y = 0; y < image.side(); ++y)
        for (int x = 0; x < image.side(); ++x)
            differing += (static_cast<std::uint32_t>(rgbAt(x, y)) & 0xFFFFFFu) != (image.pixel(x, y) & 0xFFFFFFu);
    return differing;
}

// The same pair and random state as `expected`, or the first difference.
inline ::testing::AssertionResult SameState(const Session& actual, const StimulusPair& expected,
                                            std::uint32_t expectedRandom) {
    if (auto left = SamePixels(actual.pair().left, expected.left); !left) return left << " (left image)";
    if (auto right = SamePixels(actual.pair().right, expected.right); !right) return right << " (right image)";
    if (actual.randomState() != expectedRandom)
        return ::testing::AssertionFailure() << "random state " << actual.randomState() << ", expected "
                                             << expectedRandom;
    return ::testing::AssertionSuccess();
}
inline ::testing::AssertionResult SameState(const Session& actual, const Session& expected) {
    return SameState(actual, expected.pair(), expected.randomState());
}

// How many draws lead from one random state to another (searching up to `limit`).
inline long DrawsBetween(RandomState from, RandomState to, long limit = 400000) {
    for (long n = 0; n <= limit; ++n) {
        if (from.value == to.value) return n;
        RandomBelow(from, 2);
    }
    return -1;
}

// The state from which the (index + 1)-th draw of RandomBelow(16) yields `code`.
inline RandomState StateForCodeAt(long index, std::uint32_t code) {
    const std::uint32_t a = 134775813u;
    std::uint32_t inverse = a;  // Newton's iteration for a^-1 mod 2^32
    for (int i = 0; i < 5; ++i) inverse *= 2u - a * inverse;
    std::uint32_t state = code << 28;  // the state right after that draw
    for (long i = 0; i <= index; ++i) state = (state - 1u) * inverse;
    return RandomState{state};
}

// The smallest box holding every pixel of one colour, or an empty box.
struct Box {
    int left = kImageSide, top = kImageSide, right = -1, bottom = -1;
    bool operator==(const Box&) const = default;
};
inline Box BoxOf(const StimulusImage& image, ColorValue color) {
    Box box{image.side(), image.side(), -1, -1};
    for (int y = 0; y < image.side(); ++y)
        for (int x = 0; x < image.side(); ++x)
            if (image.colorAt(x, y) == color) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}
inline std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << "x " << b.left << "..." << b.right << ", y " << b.top << "..." << b.bottom;
}

// The same maps of draw-rds, byte for byte (so NaN matches NaN), or the
// first map and value that differ.
inline ::testing::AssertionResult SameMaps(const RdsTruth& actual, const RdsTruth& expected) {
    if (actual.side != expected.side)
        return ::testing::AssertionFailure() << "maps of side " << actual.side << ", expected " << expected.side;
    const struct {
        const char* name;
        const std::vector<float> RdsTruth::*map;
    } maps[] = {{"luminanceLeft", &RdsTruth::luminanceLeft},
                {"luminanceRight", &RdsTruth::luminanceRight},
                {"disparityLeft", &RdsTruth::disparityLeft},
                {"disparityRight", &RdsTruth::disparityRight}};
    for (const auto& m : maps) {
        const std::vector<float>& a = actual.*m.map;
        const std::vector<float>& b = expected.*m.map;
        if (a.size() != b.size())
            return ::testing::AssertionFailure() << m.name << " holds " << a.size() << " values, expected " << b.size();
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
                return ::testing::AssertionFailure() << m.name << "[" << i << "] is " << a[i] << ", expected " << b[i];
    }
    return ::testing::AssertionSuccess();
}

}  // namespace stereopair::testing
