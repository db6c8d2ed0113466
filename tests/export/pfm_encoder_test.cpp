#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "export/pfm_encoder.h"
#include "export/pfm_file.h"
#include "support/bmp_reading.h"
#include "support/temp_folder.h"

namespace stereopair {
namespace {

using testing::LittleEndianAt;

float FloatAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return std::bit_cast<float>(static_cast<std::uint32_t>(LittleEndianAt(bytes, offset, 4)));
}

// A 3 x 2 map: the header, then the bottom row first, little-endian, NaN as +inf.
TEST(EncodePfm, HeaderRowsFromTheBottomAndNanAsInfinity) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> map = {1.5f, -2.0f, nan,   // top row
                                    0.25f, 1e-30f, -0.0f};
    const auto bytes = EncodePfm(map, 3, 2);
    const std::string header = "Pf\n3 2\n-1\n";
    ASSERT_EQ(bytes.size(), header.size() + 6 * 4);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<long>(header.size())), header);
    const float expected[] = {0.25f, 1e-30f, -0.0f, 1.5f, -2.0f, std::numeric_limits<float>::infinity()};
    for (std::size_t i = 0; i < 6; ++i) {
        const float v = FloatAt(bytes, header.size() + 4 * i);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(v), std::bit_cast<std::uint32_t>(expected[i])) << "value " << i;
    }
}

TEST(EncodePfm, RefusesSizesThatDoNotMatch) {
    const std::vector<float> map(6, 0.0f);
    const struct {
        int width, height;
    } cases[] = {{2, 2}, {6, 0}, {0, 6}, {-3, -2}, {3, 3}};
    for (const auto& c : cases)
        EXPECT_THROW(EncodePfm(map, c.width, c.height), std::invalid_argument) << c.width << " x " << c.height;
}

// The batch tool's saver writes a map as these bytes through the safe
// writer: whole, or, when the disk fills, the old file as it was.
TEST(BmpAndPfmFileSaver, WritesTheMapWholeOrLeavesTheOldFile) {
    const testing::TempFolder temp;
    const std::vector<float> map = {0.5f, std::numeric_limits<float>::quiet_NaN(), -1.25f, 3.0f};
    const std::string name = (temp.path() / "map.pfm").string();
    BmpAndPfmFileSaver saver;
    saver.saveMap(map, 2, name);
    EXPECT_EQ(testing::FileContent(name), EncodePfm(map, 2, 2));

    BmpAndPfmFileSaver full([](std::span<const std::uint8_t>, const SystemWrite&) -> long {
        errno = ENOSPC;
        return -1;
    });
    const std::vector<float> other(4, 7.0f);
    EXPECT_THROW(full.saveMap(other, 2, name), StreamWriteError);
    EXPECT_EQ(testing::FileContent(name), EncodePfm(map, 2, 2));
    EXPECT_THROW(full.saveMap(other, 2, (temp.path() / "new.pfm").string()), StreamWriteError);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 1) << "a new name left behind";
}

}  // namespace
}  // namespace stereopair
