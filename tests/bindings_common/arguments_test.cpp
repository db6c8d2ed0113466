/*
 * Checks how values from a calling language become fields, items, options and script steps, and
 * which refusal each bad value meets. Numbers arrive as an optional 64-bit integer paired with the
 * text the caller wrote: the integer decides, and the text is for the message. An empty optional
 * stands for a number that is not whole or does not fit. Most cases sit on the last accepted value
 * or just past it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <variant>

#include "bindings/common/arguments.h"
#include "bindings/common/refusals.h"
#include "bindings/common/tokens.h"

namespace stereopair::bindings {
namespace {

// The refusal a call makes, or nothing.
template <typename Call>
std::optional<Refusal> RefusalOf(Call&& call) {
    // Only Refused is caught, so an exception of another type leaves the helper and fails the test
    // instead of passing for a refusal.
    try {
        call();
    } catch (const Refused& refused) {
        return refused.refusal();
    }
    return std::nullopt;
}

TEST(FieldKeys, NamesEditNAndNumbersReachTheirFieldAndNothingElseDoes) {
    // "disparity" and Edit13 are the same field. The first argument is looked up; the second is
    // how the value is shown in a message.
    EXPECT_EQ(FieldByName("disparity", "'disparity'"), Field::Edit13);
    EXPECT_EQ(FieldByName("Edit1", "'Edit1'"), Field::Edit1);
    EXPECT_EQ(FieldByName("Edit14", "'Edit14'"), Field::Edit14);
    EXPECT_EQ(FieldByNumber({1, "1"}), Field::Edit1);
    EXPECT_EQ(FieldByNumber({14, "14"}), Field::Edit14);
    // Names must match exactly: another case, a leading zero as in Edit013, a trailing '=' and the
    // empty name are all refused.
    for (const char* name : {"Disparity", "Edit0", "Edit15", "Edit013", "disparity=", ""})
        EXPECT_EQ(RefusalOf([&] { FieldByName(name, name); }), Refusal::UnknownFieldName) << name;
    for (const std::optional<std::int64_t> number :
         {std::optional<std::int64_t>{0}, {15}, {-1}, {std::int64_t{1} << 40}, std::optional<std::int64_t>{}})
        EXPECT_EQ(RefusalOf([&] { FieldByNumber({number, "n"}); }), Refusal::FieldNumberOutOfRange);
    // The loop above has already shown that this name is refused, so the catch block is reached
    // and the message can be checked there.
    try {
        FieldByName("Disparity", "<shown>");
    } catch (const Refused& refused) {
        EXPECT_NE(refused.message().find("<shown>"), std::string::npos) << "the value as the caller wrote it";
    }
}

TEST(WholeNumbers, OnlyIntegerValuedDoublesWithin64BitsAreWhole) {
    EXPECT_EQ(WholeNumber(3.0), 3);
    EXPECT_EQ(WholeNumber(-0.0), 0);
    // The lowest 64-bit integer, -2^63, is exactly a double. At the top, 2^63 is a double too but
    // one more than the highest integer, so the upper limit has to exclude it while the lower one
    // includes its own.
    EXPECT_EQ(WholeNumber(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min());
    for (const double v : {3.5, -0.5, std::nan(""), double(INFINITY), -double(INFINITY), 9223372036854775808.0})
        EXPECT_EQ(WholeNumber(v), std::nullopt) << v;
}

TEST(Coercion, ItemsStatesAndFieldValuesTakeTheirRangeAndRefuseTheRest) {
    EXPECT_EQ(TypeItem({0, "0"}), StimulusType::PhantomSparse);
    EXPECT_EQ(TypeItem({2, "2"}), StimulusType::CaptureJulesz);
    EXPECT_EQ(OccluderItem({1, "1"}), OccluderShape::Diamond);
    // Both ends of the 32-bit unsigned range are accepted; the table below has -1 and 2^32, one
    // step outside each.
    EXPECT_EQ(RandomStateValue({0, "0"}), 0u);
    EXPECT_EQ(RandomStateValue({4294967295, "4294967295"}), 4294967295u);
    // A field holds text, so a number is turned into its decimal form, within the signed 32-bit
    // range.
    EXPECT_EQ(FieldTextFromNumber({-6, "-6"}), "-6");
    EXPECT_EQ(FieldTextFromNumber({2147483647, "2147483647"}), "2147483647");
    EXPECT_EQ(FieldTextFromNumber({-2147483648LL, "-2147483648"}), "-2147483648");
    EXPECT_EQ(FieldTextFromNumber({WholeNumber(13.0), "13"}), "13");

    struct Refusing {
        const char* what;
        std::function<void()> call;
        Refusal refusal;
    };
    // A fraction, NaN or infinity goes through WholeNumber first and arrives as an empty optional,
    // which is refused like a number out of range. The file name is built with its length, 7,
    // because a plain C string would end at the NUL and hold only "a".
    const Refusing cases[] = {
        {"type 3", [] { TypeItem({3, "3"}); }, Refusal::ItemOutOfRange},
        {"type -1", [] { TypeItem({-1, "-1"}); }, Refusal::ItemOutOfRange},
        {"type 0.5", [] { TypeItem({WholeNumber(0.5), "0.5"}); }, Refusal::ItemOutOfRange},
        {"occluder 2", [] { OccluderItem({2, "2"}); }, Refusal::ItemOutOfRange},
        {"state -1", [] { RandomStateValue({-1, "-1"}); }, Refusal::RandomStateOutOfRange},
        {"state 2^32", [] { RandomStateValue({4294967296, "4294967296"}); }, Refusal::RandomStateOutOfRange},
        {"state beyond 64 bits", [] { RandomStateValue({std::nullopt, "1e30"}); }, Refusal::RandomStateOutOfRange},
        {"value 2^31", [] { FieldTextFromNumber({2147483648, "2147483648"}); }, Refusal::FieldValueNotWhole},
        {"value -2^31-1", [] { FieldTextFromNumber({-2147483649LL, "-2147483649"}); }, Refusal::FieldValueNotWhole},
        {"value 3.5", [] { FieldTextFromNumber({WholeNumber(3.5), "3.5"}); }, Refusal::FieldValueNotWhole},
        {"value NaN", [] { FieldTextFromNumber({WholeNumber(std::nan("")), "NaN"}); }, Refusal::FieldValueNotWhole},
        {"value Inf", [] { FieldTextFromNumber({WholeNumber(INFINITY), "Inf"}); }, Refusal::FieldValueNotWhole},
        {"file name with a NUL", [] { CheckFileName(std::string("a\0b.bmp", 7)); }, Refusal::NulInFileName},
    };
    for (const Refusing& c : cases) EXPECT_EQ(RefusalOf(c.call), c.refusal) << c.what;
    // Only the NUL is a reason to refuse here: letters outside ASCII, a space and a percent sign
    // pass.
    EXPECT_EQ(RefusalOf([] { CheckFileName("左 %s.bmp"); }), std::nullopt);
}

TEST(Options, NamesAndValuesTakeTheTablesAndRefuseTheRest) {
    EXPECT_EQ(OptionByName("disparity-split", "'disparity-split'"), Option::DisparitySplit);
    // A named value comes back as its place among the option's values, counted from 0, so "plain"
    // is 1. A whole-number option gives the number itself.
    EXPECT_EQ(OptionValueFromText(Option::Square, "plain", "'plain'"), 1);
    EXPECT_EQ(OptionValueFromText(Option::ImageSize, "600", "'600'"), 600);
    EXPECT_EQ(OptionValueFromNumber(Option::ImageSize, {16, "16"}), 16);
    EXPECT_EQ(OptionValueFromNumber(Option::ImageSize, {4096, "4096"}), 4096);

    struct Refusing {
        const char* what;
        std::function<void()> call;
        Refusal refusal;
    };
    // The size 2^32 + 600 would turn into an allowed 600 if it were cut to 32 bits before the
    // range check. Square takes its values by name only, so even the valid place 1 is refused as a
    // number.
    const Refusing cases[] = {
        {"name with _", [] { OptionByName("disparity_split", ""); }, Refusal::UnknownOptionName},
        {"a field's name", [] { OptionByName("disparity", ""); }, Refusal::UnknownOptionName},
        {"value of another option", [] { OptionValueFromText(Option::Square, "exact", ""); },
         Refusal::OptionValueNotAllowed},
        {"size as text, too small", [] { OptionValueFromText(Option::ImageSize, "15", ""); },
         Refusal::OptionValueNotAllowed},
        {"size with a sign", [] { OptionValueFromText(Option::ImageSize, "+600", ""); }, Refusal::OptionValueNotAllowed},
        {"size 4097", [] { OptionValueFromNumber(Option::ImageSize, {4097, ""}); }, Refusal::OptionValueNotAllowed},
        {"size 2^32 + 600", [] { OptionValueFromNumber(Option::ImageSize, {(std::int64_t{1} << 32) + 600, ""}); },
         Refusal::OptionValueNotAllowed},
        {"size 600.5", [] { OptionValueFromNumber(Option::ImageSize, {WholeNumber(600.5), ""}); },
         Refusal::OptionValueNotAllowed},
        {"a named value by its place", [] { OptionValueFromNumber(Option::Square, {1, ""}); },
         Refusal::OptionValueNotAllowed},
    };
    for (const Refusing& c : cases) EXPECT_EQ(RefusalOf(c.call), c.refusal) << c.what;
    // The integer is absent here, so the message can show the value only from the text beside it.
    try {
        OptionValueFromNumber(Option::ImageSize, {std::nullopt, "1e99"});
    } catch (const Refused& refused) {
        EXPECT_TRUE(refused.message().ends_with(", not 1e99")) << "the value as the caller wrote it";
    }
}

TEST(Tokens, ATokenIsItsStepOrARefusalNamingItsPlace) {
    // The arguments are the token, the form shown in a message, its place in the list and a help
    // text. Only the first matters when the token is good.
    EXPECT_EQ(CheckToken("disparity=-6", "", 1, ""), Step(SetField{Field::Edit13, "-6"}));
    EXPECT_EQ(CheckToken("image-size=600", "", 1, ""), Step(SetOption{Option::ImageSize, 600}));
    EXPECT_EQ(CheckToken("save-left=a b.bmp", "", 1, ""), Step(SaveImage{ImageSide::Left, "a b.bmp"}));
    EXPECT_EQ(CheckToken("draw-all", "", 1, ""), Step(Press::DrawAll));
    // Whatever is wrong with a token, the refusal is UnknownToken: type=3 is not reported as an
    // item out of range. The message uses the shown form, not the raw token.
    for (const char* token : {"draw all", "type=3", "state=-1", "Disparity=3", "save-left=", "square=Plain"}) {
        try {
            CheckToken(token, "«token»", 4, "see the list");
            ADD_FAILURE() << token;
        } catch (const Refused& refused) {
            EXPECT_EQ(refused.refusal(), Refusal::UnknownToken);
            EXPECT_EQ(refused.message(), "cannot use the token «token» (token 4); see the list");
        }
    }
    // The length, 17, keeps the part after the NUL. This one fault has its own refusal, not
    // UnknownToken.
    const std::string nul("save-right=x\0.bmp", 17);
    EXPECT_EQ(RefusalOf([&] { CheckToken(nul, "", 1, ""); }), Refusal::NulInFileName);
}

}  // namespace
}  // namespace stereopair::bindings
