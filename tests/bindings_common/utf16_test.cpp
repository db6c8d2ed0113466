/*
 * Checks that bytes turned into UTF-16 and back are unchanged even when they are not valid UTF-8,
 * and that a lone surrogate standing for no byte is refused with its position.
 */
#include <gtest/gtest.h>

#include <string>

#include "bindings/common/refusals.h"
#include "bindings/common/utf16.h"

namespace stereopair::bindings {
namespace {

TEST(Utf16, EveryByteStringComesBackAsItWent) {
    const std::string cases[] = {
        "",
        "disparity",
        "右 目",
        "\xF0\x9F\x98\x80 astral",
        std::string("a\0b", 3),
        "\xFF\xFE" "A",             // not UTF-8
        "\xED\xA0\x80",             // a surrogate's form
        "\xC0\xAF",                 // overlong
        "\xF4\x90\x80\x80",         // past U+10FFFF
        "\xE3\x81",                 // cut short
    };
    for (const std::string& bytes : cases) EXPECT_EQ(BytesFromUtf16(Utf16FromBytes(bytes)), bytes) << bytes;
    // A byte that does not decode becomes the lone surrogate 0xDC00 plus its value, so 0xFF gives
    // 0xDCFF.
    EXPECT_EQ(Utf16FromBytes("右\xFF"), u"右\xDCFF");
    EXPECT_EQ(Utf16FromBytes("\xF0\x9F\x98\x80"), u"\U0001F600");
}

TEST(Utf16, ALoneSurrogateOutsideTheByteRangeIsRefused) {
    EXPECT_EQ(BytesFromUtf16(u"\xDC80\xDCFF"), "\x80\xFF");
    // The first bad unit is at index 2 in each text; 0xDC7F and 0xDD00 sit just outside 0xDC80 to
    // 0xDCFF.
    for (const std::u16string& text : {std::u16string(u"ab\xD800"), std::u16string(u"ab\xDC7F"),
                                      std::u16string(u"ab\xDD00x"), std::u16string(u"ab\xDE00\xD83D")}) {
        try {
            BytesFromUtf16(text);
            ADD_FAILURE() << "accepted";
        } catch (const Refused& refused) {
            EXPECT_EQ(refused.refusal(), Refusal::LoneSurrogate);
            EXPECT_NE(refused.message().find(" at 2 "), std::string::npos) << refused.message();
        }
    }
}

}  // namespace
}  // namespace stereopair::bindings
