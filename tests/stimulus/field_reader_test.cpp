/*
 * Pins down which texts count as 32-bit integers and how a rejected text is reported.
 * ParseIntegerText answers with an empty optional where ReadIntegerField throws a ConversionError,
 * and the first test runs both on the same table so that they cannot drift apart. ErrorBoxText
 * then turns the error's message into the sentence shown to the user. Very long texts are also
 * timed, because the reader must handle input of any length without slowing down out of
 * proportion.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "stimulus/errors.h"
#include "stimulus/fields.h"
#include "support/cpu_time.h"

namespace stereopair {
namespace {

using namespace std::string_literals;
using testing::ActionTimeBound;
using testing::CpuSecondsOf;

// Joined as std::string, so a NUL inside the text stays in the expected message.
std::string ConversionMessage(const std::string& text) { return "'" + text + "' は数値ではありません"; }

// Every rejected text is also the error: ReadIntegerField quotes it whole,
// byte for byte (a NUL too: what() would stop there), and the error box
// closes the sentence with a full stop.
TEST(ParseIntegerText, AcceptedAndRejectedTexts) {
    // An empty value means that the text must be rejected.
    struct Case {
        std::string text;
        std::optional<std::int32_t> value;
    };
    // Spaces are skipped in front but not behind. Decimal values must fit the signed range, while
    // hexadecimal ones fill the 32 bits as a pattern: $FFFFFFFF is -1 and $80000000 the lowest
    // value, but $100000000 needs a 33rd bit and is rejected. A sign cannot be combined with a
    // hexadecimal prefix. Leading zeros never count towards overflow, so the length of a text
    // alone says nothing about its range.
    const Case cases[] = {
        {"12", 12},
        {"   12", 12},
        {"12 ", std::nullopt},
        {"  12 ", std::nullopt},
        {"1 2", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"+7", 7},
        {"-7", -7},
        {"007", 7},
        {"-0", 0},
        {"$1F", 31},
        {"x1f", 31},
        {"X1F", 31},
        {"0x1F", 31},
        {"0X1f", 31},
        {"  $ff", 255},
        {"$FFFFFFFF", -1},
        {"$80000000", -2147483647 - 1},
        {"$7FFFFFFF", 2147483647},
        {"$0FFFFFFFF", -1},
        {"$00000000000000000001", 1},
        {"$100000000", std::nullopt},
        {"-$1F", std::nullopt},
        {"+0x10", std::nullopt},
        {"-0x10", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"x", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"$-1", std::nullopt},
        {"$1G", std::nullopt},
        {"0x 1", std::nullopt},
        {"$ 1", std::nullopt},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"000000000000000000002147483647", 2147483647},
        {"1e3", std::nullopt},
        {"1.0", std::nullopt},
        {"--1", std::nullopt},
        {"%s%n%d%x", std::nullopt},
        // Only spaces are blanks: other white space and control characters are text.
        {"\t12", std::nullopt},
        {"12\t", std::nullopt},
        {"12\n", std::nullopt},
        {"\r\n12", std::nullopt},
        {"\a\b\x1b[31m12", std::nullopt},
        {"12\x7f", std::nullopt},
        {"\xc2\x85" "12", std::nullopt},  // C1 next line
        {"\u00a012", std::nullopt},       // no-break space
        {"\u300012", std::nullopt},       // ideographic space
        // NULs, quoted whole.
        {std::string("1\0", 2), std::nullopt},
        {"1\0"s + "2", std::nullopt},
        {"\0"s, std::nullopt},
        {"1\0<b>x</b>"s, std::nullopt},
        // Digits of other scripts, other scripts, direction marks, emoji.
        {"\xEF\xBC\x91", std::nullopt},  // a full-width digit one
        {"\uff11\uff12", std::nullopt},
        {"\u0661\u0662", std::nullopt},  // Arabic-Indic digits
        {"日本語", std::nullopt},
        {"\u05e9\u05dc\u05d5\u05dd", std::nullopt},
        {"\u202e12", std::nullopt},     // right-to-left override
        {"1\u200f2", std::nullopt},     // right-to-left mark
        {"12\U0001F600", std::nullopt},
        {"\U0001F469\u200d\U0001F469\u200d\U0001F467", std::nullopt},
        // Markup is text, never rendered.
        {"<b>12</b>", std::nullopt},
        {"<script>alert(1)</script>", std::nullopt},
        {"<img src=x onerror=alert(1)>", std::nullopt},
        {"&lt;12&gt;", std::nullopt},
        {"<font color=red>1</font>", std::nullopt},
        // Not UTF-8 at all.
        {"\xff\xfe" "12", std::nullopt},
        {"\xed\xa0\x80", std::nullopt},  // an encoded surrogate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text '" + c.text + "'");
        EXPECT_EQ(ParseIntegerText(c.text), c.value);
        try {
            // Needs no separate check for a missing error: if a text that should be rejected
            // returns a number, that number differs from the empty optional and the comparison
            // fails.
            EXPECT_EQ(ReadIntegerField(c.text), c.value);
        } catch (const ConversionError& e) {
            // An error for a text that has a value ends up here and fails.
            EXPECT_FALSE(c.value) << "rejected";
            EXPECT_EQ(e.message(), ConversionMessage(c.text));
            EXPECT_EQ(ErrorBoxText(e.message()), ConversionMessage(c.text) + ".");
        }
    }
}

// Work per character stays constant, however long the text.
TEST(ReadIntegerField, HundredThousandCharactersInBoundedTime) {
    constexpr std::size_t n = 100000;
    // Each emoji takes four bytes in UTF-8, so the loop stops at exactly 100000 bytes, which is
    // 25000 emoji.
    std::string emoji;
    while (emoji.size() < n) emoji += "\U0001F600";
    // The zero counts below make each text exactly n long: one sign, n - 11 zeros and the ten
    // digits of 2147483648, or one $, n - 9 zeros and eight hexadecimal digits.
    const auto padded = [](std::string head, std::size_t zeros, const char* tail) {
        return head.append(zeros, '0').append(tail);
    };
    struct Case {
        const char* what;
        std::string text;
        std::optional<std::int32_t> value;
    };
    const Case cases[] = {
        {"digits", std::string(n, '1'), std::nullopt},
        {"spaces then 7", std::string(n - 1, ' ') + "7", 7},
        {"spaces only", std::string(n, ' '), std::nullopt},
        {"leading zeros then 7", padded("", n - 1, "7"), 7},
        {"sign, zeros, the lowest value", padded("-", n - 11, "2147483648"), -2147483647 - 1},
        {"hexadecimal zeros then FFFFFFFF", padded("$", n - 9, "FFFFFFFF"), -1},
        {"hexadecimal zeros then nine digits", padded("$", n - 10, "1FFFFFFFF"), std::nullopt},
        {"7 then spaces", std::string("7").append(n - 1, ' '), std::nullopt},
        {"letters", std::string(n, 'x'), std::nullopt},
        {"emoji", emoji, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Guards the length arithmetic above, since a text that came out short would make the time
        // bound meaningless.
        ASSERT_GE(c.text.size(), n);
        // Just one of read and message is filled by the call. Both are compared afterwards, so a
        // wrong outcome shows up in either direction.
        std::optional<std::int32_t> read;
        std::string message;
        // The error is caught inside the timed call, so building a message that quotes the whole
        // text counts towards the time. The comparisons stay outside it.
        const double seconds = CpuSecondsOf([&] {
            try {
                read = ReadIntegerField(c.text);
            } catch (const ConversionError& e) {
                message = e.message();
            }
        });
        EXPECT_EQ(read, c.value);
        // For an accepted text the message must still be empty, which shows that nothing was
        // thrown.
        EXPECT_EQ(message, c.value ? "" : ConversionMessage(c.text));
        EXPECT_LT(seconds, ActionTimeBound());
    }
}

// Dash, full stop and slash are neighbours in ASCII (0x2D, 0x2E, 0x2F), so these cases fix the
// boundary from both sides. The comparison must treat the bytes of Japanese text as above the full
// stop, not as negative characters.
TEST(ErrorBoxText, AppendsAFullStopUnlessTheLastCharacterIsAtOrBelowIt) {
    EXPECT_EQ(ErrorBoxText("'abc' は数値ではありません"), "'abc' は数値ではありません.");
    EXPECT_EQ(ErrorBoxText("0 による浮動小数点数除算"), "0 による浮動小数点数除算.");
    EXPECT_EQ(ErrorBoxText("ends in a letter"), "ends in a letter.");
    EXPECT_EQ(ErrorBoxText("ends in a stop."), "ends in a stop.");
    EXPECT_EQ(ErrorBoxText("ends in a dash-"), "ends in a dash-");
    EXPECT_EQ(ErrorBoxText("ends in a slash/"), "ends in a slash/.");
    // There is no last character to look at, and no lone full stop is made.
    EXPECT_EQ(ErrorBoxText(""), "");
}

}  // namespace
}  // namespace stereopair
