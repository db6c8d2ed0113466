/*
 * Checks the bitmap encoder byte by byte: the header fields, the order of rows and colour bytes,
 * an image with an odd side, and reading the file in pieces. The tests paint a StimulusImage,
 * encode it with EncodeBmp and compare bytes at offsets worked out from a 54-byte header followed
 * by rows of 4 bytes a pixel. BmpBytesAt, which fills a buffer from any offset, is then held to
 * the result of EncodeBmp.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "bmp/bmp_encoder.h"
#include "stimulus/painters.h"
#include "support/bmp_reading.h"
#include "support/test_fields.h"

namespace stereopair {
namespace {

using testing::LittleEndianAt;

TEST(EncodeBmp, HeaderFieldsAndSize) {
    const auto bytes = EncodeBmp(StimulusImage{});
    ASSERT_EQ(bytes.size(), kBmpFileSize);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    struct Field {
        std::size_t offset;
        int size;
        std::uint32_t value;
    };
    // For the default side of 300 the pixels take 300 * 300 * 4 = 360000 bytes, and the 54 of the
    // header make the file 360054.
    const Field fields[] = {
        {2, 4, 360054}, {6, 2, 0},  {8, 2, 0},      {10, 4, 54}, {14, 4, 40}, {18, 4, 300}, {22, 4, 300},
        {26, 2, 1},     {28, 2, 32}, {30, 4, 0},     {34, 4, 360000}, {38, 4, 0}, {42, 4, 0}, {46, 4, 0},
        {50, 4, 0},
    };
    for (const Field& f : fields)
        EXPECT_EQ(LittleEndianAt(bytes, f.offset, f.size), f.value) << "offset " << f.offset;
}

TEST(EncodeBmp, RowsRunBottomUpAsBlueGreenRedZero) {
    testing::TestFields fields;
    StimulusPair images;
    RandomState random;
    drawJulesz(fields, images, random, stereopair::testing::Scratch());
    images.left.setFillColor(0x00332211);  // red 0x11, green 0x22, blue 0x33
    images.left.rectangle(7, 0, 9, 2);     // the single pixel (7, 0)
    const auto bytes = EncodeBmp(images.left);
    for (int y = 0; y < kImageSide; ++y)
        for (int x = 0; x < kImageSide; ++x) {
            // Row y = 299 comes first, right after the header, and each row takes 300 * 4 = 1200
            // bytes. Pixel (7, 0) is therefore at 54 + 358800 + 28 = 358882.
            const std::size_t at = 54 + static_cast<std::size_t>(299 - y) * 1200 + static_cast<std::size_t>(x) * 4;
            const ColorValue c = images.left.colorAt(x, y);
            // A ColorValue has red in its low byte while the file starts with blue, hence the
            // shift by 16 first. ASSERT stops at the first wrong pixel; otherwise a shifted row
            // could report thousands.
            ASSERT_EQ(bytes[at], (c >> 16) & 0xFF) << x << ", " << y;
            ASSERT_EQ(bytes[at + 1], (c >> 8) & 0xFF) << x << ", " << y;
            ASSERT_EQ(bytes[at + 2], c & 0xFF) << x << ", " << y;
            ASSERT_EQ(bytes[at + 3], 0) << x << ", " << y;
        }
    // The loop trusts colorAt; this compares one pixel with bytes written out by hand.
    const std::size_t marked = 54 + 299 * 1200 + 7 * 4;
    EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin() + marked, bytes.begin() + marked + 4)),
              (std::vector<std::uint8_t>{0x33, 0x22, 0x11, 0}));
}

// An image of another size: width and height its side, the rows as long as
// its pixels, which at 4 bytes each need no padding even for an odd side.
TEST(EncodeBmp, AnImageOfSeventeenPixels) {
    StimulusImage image(17);
    image.setPenStyle(PenStyle::None);
    image.setFillColor(0x00332211);
    image.rectangle(16, 0, 18, 2);  // the last pixel of the top row
    image.setFillColor(0x00665544);
    // The bounds reach past the image and colour just the corner: the checks below find its
    // neighbours still white.
    image.rectangle(0, 16, 2, 18);  // the first pixel of the bottom row
    const auto bytes = EncodeBmp(image);
    ASSERT_EQ(bytes.size(), 54u + 17 * 68);
    // File size 1210, width and height 17, and 17 * 68 = 1156 bytes of pixels.
    for (const auto& [offset, value] : {std::pair{2, 54 + 17 * 68}, {18, 17}, {22, 17}, {34, 17 * 68}})
        EXPECT_EQ(LittleEndianAt(bytes, static_cast<std::size_t>(offset), 4), static_cast<std::uint32_t>(value)) << offset;
    const auto pixelAt = [&](int x, int row) {  // rows counted from the bottom
        const auto at = bytes.begin() + 54 + row * 68 + x * 4;
        return std::vector<std::uint8_t>(at, at + 4);
    };
    EXPECT_EQ(pixelAt(0, 0), (std::vector<std::uint8_t>{0x66, 0x55, 0x44, 0}));
    EXPECT_EQ(pixelAt(16, 16), (std::vector<std::uint8_t>{0x33, 0x22, 0x11, 0}));
    EXPECT_EQ(pixelAt(1, 0), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0}));
    EXPECT_EQ(pixelAt(0, 1), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0}));
}

// The file read in pieces of any size, cut anywhere in the header or a row,
// is the file whole; past its end there are zeros.
TEST(EncodeBmp, PiecesFromAnyOffsetAreTheWholeFile) {
    StimulusImage image(17);
    image.setPenStyle(PenStyle::None);
    for (int i = 0; i < 17; ++i) {
        image.setFillColor(static_cast<ColorValue>(0x00010203u * static_cast<std::uint32_t>(i + 1)));
        image.rectangle(i, 16 - i, i + 1, 17 - i);
    }
    const auto whole = EncodeBmp(image);
    // 54 ends a piece exactly with the header; 67, 68 and 69 are one byte short of a row, a whole
    // row and one byte over, so the cuts drift through the rows.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{54}, std::size_t{67},
                                    std::size_t{68}, std::size_t{69}, std::size_t{1000}, whole.size()}) {
        SCOPED_TRACE(piece);
        std::vector<std::uint8_t> read;
        for (std::size_t offset = 0; offset < whole.size(); offset += piece) {
            // The last piece is shortened to what is left: pieces of 1000 from 1210 bytes are 1000
            // and 210. The 0xEE filling shows up any byte that BmpBytesAt leaves unwritten.
            std::vector<std::uint8_t> bytes(std::min(piece, whole.size() - offset), 0xEE);
            BmpBytesAt(image, offset, bytes);
            read.insert(read.end(), bytes.begin(), bytes.end());
        }
        EXPECT_TRUE(read == whole);
    }
    std::vector<std::uint8_t> beyond(10, 0xEE);
    // Starts 4 bytes before the end, so the buffer of 10 gets 4 bytes of the file and 6 zeros
    // written over its 0xEE.
    BmpBytesAt(image, whole.size() - 4, beyond);
    EXPECT_EQ(std::vector<std::uint8_t>(beyond.begin(), beyond.begin() + 4),
              std::vector<std::uint8_t>(whole.end() - 4, whole.end()));
    EXPECT_EQ(std::vector<std::uint8_t>(beyond.begin() + 4, beyond.end()), std::vector<std::uint8_t>(6, 0));
}

}  // namespace
}  // namespace stereopair
