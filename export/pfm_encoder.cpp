/*
 * Builds a PFM map in memory; the encoder and the size query share one header helper, so the two
 * cannot disagree.
 */
#include "pfm_encoder.h"

#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace stereopair {

namespace {

std::string PfmHeader(int width, int height) {
    return "Pf\n" + std::to_string(width) + " " + std::to_string(height) + "\n-1\n";
}

}  // namespace

std::size_t PfmHeaderSize(int width, int height) { return PfmHeader(width, height).size(); }

std::vector<std::uint8_t> EncodePfm(std::span<const float> values, int width, int height) {
    // Signs are tested first, since a negative side would become huge in the cast to size_t.
    if (width <= 0 || height <= 0 ||
        values.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        throw std::invalid_argument("a PFM map needs width x height values");
    const std::string header = PfmHeader(width, height);
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    bytes.reserve(header.size() + values.size() * 4);
    const float infinity = std::numeric_limits<float>::infinity();
    // y has to be signed: the loop ends when it reaches -1.
    for (int y = height - 1; y >= 0; --y) {
        const float* row = values.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x) {
            const float v = std::isnan(row[x]) ? infinity : row[x];
            const auto word = std::bit_cast<std::uint32_t>(v);
            // Shifting puts the lowest byte first on any machine, as the header's -1 promises:
            // 1.0f, 0x3F800000, goes out as 00 00 80 3F.
            for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::uint8_t>(word >> (8 * b)));
        }
    }
    return bytes;
}

}  // namespace stereopair
