#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "stimulus/errors.h"
#include "stimulus/fields.h"

namespace stereopair {
namespace {

TEST(ParseIntegerText, AcceptedAndRejectedTexts) {
    struct Case {
        std::string text;
        std::optional<std::int32_t> value;
    };
    const Case cases[] = {
        {"12", 12},
        {"   12", 12},
        {"12 ", std::nullopt},
        {"\t12", std::nullopt},
        {"1 2", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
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
        {"\xEF\xBC\x91", std::nullopt},  // a full-width digit one
        {std::string("1\0", 2), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseIntegerText(c.text), c.value) << "text '" << c.text << "'";
}

TEST(ReadIntegerField, ErrorQuotesTheWholeTextAsTyped) {
    for (const std::string& text : std::vector<std::string>{"abc", "  12 ", "", "日本語", std::string("1\0x", 3)}) {
        try {
            ReadIntegerField(text);
            FAIL() << "accepted '" << text << "'";
        } catch (const ConversionError& e) {
            EXPECT_EQ(e.message(), "'" + text + "' は数値ではありません");
        }
    }
}

TEST(ErrorBoxText, AppendsAFullStopUnlessTheLastCharacterIsAtOrBelowIt) {
    EXPECT_EQ(ErrorBoxText("'abc' は数値ではありません"), "'abc' は数値ではありません.");
    EXPECT_EQ(ErrorBoxText("0 による浮動小数点数除算"), "0 による浮動小数点数除算.");
    EXPECT_EQ(ErrorBoxText("ends in a letter"), "ends in a letter.");
    EXPECT_EQ(ErrorBoxText("ends in a stop."), "ends in a stop.");
    EXPECT_EQ(ErrorBoxText("ends in a dash-"), "ends in a dash-");
    EXPECT_EQ(ErrorBoxText("ends in a slash/"), "ends in a slash/.");
    EXPECT_EQ(ErrorBoxText(""), "");
}

}  // namespace
}  // namespace stereopair
