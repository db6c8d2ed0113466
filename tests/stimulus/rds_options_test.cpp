/*
 * Checks how stereogram options travel between text, numbers and RdsParams. SetRdsOption and
 * SetRdsOptionNumber return nothing on success and a message on refusal, which is why success is
 * written as EXPECT_FALSE; FormatRdsOption gives the canonical text back. The tests lean on that
 * loop: a value is set, formatted and set again into fresh parameters, and the two structs must be
 * equal. Refusals are checked for their wording and for leaving the parameters alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "stimulus/rds_options.h"

namespace stereopair {
namespace {

// The table's defaults are the parameters' defaults, row by row.
TEST(RdsOptions, DefaultsOfTheTableAreTheParameters) {
    for (const RdsOptionRow& row : kRdsOptionTable) {
        EXPECT_EQ(RdsOptionInfo(row.option).name, row.name);
        EXPECT_EQ(RdsOptionName(row.option), row.name);
        EXPECT_EQ(RdsOptionFromName(row.name), row.option);
        RdsParams params;
        params.seed = 99, params.frame = 7, params.lifetime = 3;
        RdsParams changed = params;
        ASSERT_FALSE(SetRdsOption(changed, row.option, row.defaultText)) << row.name;
        EXPECT_EQ(FormatRdsOption(changed, row.option), row.defaultText);
        // Default-constructed parameters must format as the table's text, so a default changed in
        // the struct has to be changed in its table row too.
        EXPECT_EQ(FormatRdsOption(RdsParams{}, row.option), row.defaultText) << row.name;
    }
    EXPECT_FALSE(RdsOptionFromName("rds-nothing"));
    // The lookup wants the full name with its prefix; the bare word is not an option.
    EXPECT_FALSE(RdsOptionFromName("seed"));
}

// Each text sets a value that formats back as that text.
TEST(RdsOptions, TextsRoundTrip) {
    // The expected text is a column of its own because the canonical form can differ from the
    // input: leading zeros, a plus sign and trailing zeros go, and a tenth decimal is rounded
    // away, so +3.1415926535 comes back as 3.141592654.
    const struct {
        RdsOption option;
        const char* text;
        const char* formatted;
    } cases[] = {
        {RdsOption::Seed, "18446744073709551615", "18446744073709551615"},
        {RdsOption::Seed, "007", "7"},
        {RdsOption::Frame, "4294967295", "4294967295"},
        {RdsOption::Lifetime, "2147483647", "2147483647"},
        {RdsOption::Lifetime, "0", "0"},
        {RdsOption::Dots, "lattice", "lattice"},
        {RdsOption::DotSize, "0.5", "0.5"},
        {RdsOption::DotSize, "256", "256"},
        {RdsOption::DotShape, "round", "round"},
        {RdsOption::Density, "0.000000001", "0.000000001"},
        {RdsOption::Density, "1.0", "1"},
        {RdsOption::Polarity, "white", "white"},
        {RdsOption::Background, "0", "0"},
        {RdsOption::Contrast, ".25", "0.25"},
        {RdsOption::Disparity, "-0.05", "-0.05"},
        {RdsOption::Disparity, "+3.1415926535", "3.141592654"},
        {RdsOption::Disparity, "-0", "0"},
        {RdsOption::BackgroundDisparity, "-4096", "-4096"},
        {RdsOption::Target, "disc", "disc"},
        {RdsOption::TargetSize, "33.3", "33.3"},
        {RdsOption::TargetSize, "auto", "auto"},
        {RdsOption::TargetX, "-12.125", "-12.125"},
        {RdsOption::TargetY, "7", "7"},
        {RdsOption::Correlation, "-1", "-1"},
        {RdsOption::Fixation, "nonius", "nonius"},
        {RdsOption::Border, "2048", "2048"},
        {RdsOption::Gamma, "linear", "linear"},
        {RdsOption::Gamma, "2.2", "2.2"},
        {RdsOption::Gamma, "srgb", "srgb"},
    };
    for (const auto& c : cases) {
        RdsParams params;
        EXPECT_FALSE(SetRdsOption(params, c.option, c.text)) << c.text;
        EXPECT_EQ(FormatRdsOption(params, c.option), c.formatted);
        RdsParams again;
        EXPECT_FALSE(SetRdsOption(again, c.option, FormatRdsOption(params, c.option)));
        // Comparing whole structs shows that rounding happens when the value is set and not only
        // when it is formatted: digits kept beyond the formatted ones would make the two differ.
        // It also shows that no other field was touched.
        EXPECT_EQ(again, params) << c.text;
    }
}

// Outside the range, or not the option's kind of value: refused, with the
// parameters as they were.
TEST(RdsOptions, RefusedTextsLeaveTheParameters) {
    // Many rows sit one unit outside a limit: 18446744073709551616 is 2^64, one more than a seed
    // can hold, and 0.499999999 is one billionth under the smallest dot size. The wrapping rows
    // need a check before the multiplication: 18446744074 * 10^9 modulo 2^64 is 290448384, which
    // would read as a density of 0.290448384.
    const struct {
        RdsOption option;
        const char* text;
    } cases[] = {
        {RdsOption::Seed, "18446744073709551616"}, {RdsOption::Seed, "-1"}, {RdsOption::Seed, "1.0"},
        {RdsOption::Seed, ""}, {RdsOption::Frame, "4294967296"}, {RdsOption::Lifetime, "2147483648"},
        {RdsOption::Dots, "Lattice"}, {RdsOption::DotSize, "0.499999999"}, {RdsOption::DotSize, "256.000000001"},
        {RdsOption::DotShape, "circle"}, {RdsOption::Density, "0"}, {RdsOption::Density, "1.1"},
        {RdsOption::Density, "0.0000000001"}, {RdsOption::Polarity, ""}, {RdsOption::Background, "-0.1"},
        {RdsOption::Contrast, "1e0"}, {RdsOption::Disparity, "4097"}, {RdsOption::Disparity, "1,5"},
        {RdsOption::Disparity, " 4"}, {RdsOption::Disparity, "."}, {RdsOption::Disparity, "-"},
        {RdsOption::Disparity, "99999999999999999999"}, {RdsOption::TargetSize, "0"},
        {RdsOption::TargetSize, "Auto"}, {RdsOption::Correlation, "1.5"}, {RdsOption::Fixation, "plus"},
        {RdsOption::Border, "-1"}, {RdsOption::Gamma, "0.9"}, {RdsOption::Gamma, "4.5"}, {RdsOption::Gamma, "sRGB"},
        // Whole parts whose nanos would wrap the word into the range.
        {RdsOption::Density, "18446744074"}, {RdsOption::Disparity, "18446744073"},
        {RdsOption::Disparity, "-18446744073.709551"}, {RdsOption::Border, "1000000001"},
        {RdsOption::Disparity, "1e5"}, {RdsOption::Disparity, "0x10"}, {RdsOption::Disparity, "1 "},
        {RdsOption::Disparity, "inf"}, {RdsOption::Disparity, "nan"}, {RdsOption::Disparity, "--1"},
    };
    for (const auto& c : cases) {
        RdsParams params;
        const auto why = SetRdsOption(params, c.option, c.text);
        // Must stop the test on failure, since the lines below dereference the message.
        ASSERT_TRUE(why) << RdsOptionName(c.option) << " took '" << c.text << "'";
        // Calling rfind with position 0 can match only at the start, so this asks whether the
        // message begins with the option's name.
        EXPECT_EQ(why->rfind(std::string(RdsOptionName(c.option)) + " is ", 0), 0u) << *why;
        EXPECT_NE(why->find(std::string("'") + c.text + "'"), std::string::npos) << *why;
        EXPECT_EQ(params, RdsParams{});
    }
    RdsParams params;
    EXPECT_EQ(*SetRdsOption(params, RdsOption::Density, "0"), "rds-density is a number over 0 up to 1, not '0'");
    EXPECT_EQ(*SetRdsOption(params, RdsOption::Gamma, "x"), "rds-gamma is srgb or linear or a number 1 … 4, not 'x'");
    EXPECT_EQ(*SetRdsOption(params, RdsOption::Fixation, "x"), "rds-fixation is none, cross, dot or nonius, not 'x'");
    // A refused number is quoted in a short form of its own, not as the caller wrote it: the
    // smallest subnormal appears below with seven significant digits, and 9999999999.9 rounds at
    // that precision to 1e10.
    EXPECT_EQ(*SetRdsOptionNumber(params, RdsOption::Disparity, -1.5e300),
              "rds-disparity is a number -4096 … 4096, not '-1.5e300'");
    EXPECT_EQ(*SetRdsOptionNumber(params, RdsOption::Density, NAN), "rds-density is a number over 0 up to 1, not 'NaN'");
    // Too small for nine decimals: not quoted as the 0 the user never gave.
    EXPECT_EQ(*SetRdsOptionNumber(params, RdsOption::Density, 1e-300),
              "rds-density is a number over 0 up to 1, not '1e-300'");
    EXPECT_EQ(*SetRdsOptionNumber(params, RdsOption::Density, -4.9e-324),
              "rds-density is a number over 0 up to 1, not '-4.940656e-324'");
    EXPECT_EQ(*SetRdsOptionNumber(params, RdsOption::Disparity, 9999999999.9),
              "rds-disparity is a number -4096 … 4096, not '1e10'");
}

// A zero keeps no sign however it is given, so a value and its canonical
// text set the same bytes (a saved state, a replayed record).
TEST(RdsOptions, ZeroHasNoSign) {
    for (const char* text : {"-0", "-0.0000000001", "-.0", "+0"}) {
        RdsParams params;
        // Starts away from zero, so the zero found afterwards must have been written by the call.
        params.disparity = 1;
        ASSERT_FALSE(SetRdsOption(params, RdsOption::Disparity, text)) << text;
        EXPECT_EQ(params.disparity, 0.0);
        // -0.0 == 0.0 is true, so the comparison above cannot see a sign; only signbit can.
        EXPECT_FALSE(std::signbit(params.disparity)) << text;
    }
    // -4e-10 is 0.4 of the last decimal kept, so it rounds to zero and must lose its sign on the
    // way.
    for (const double value : {-0.0, -1e-300, -4.9e-324, -4e-10}) {
        RdsParams params;
        params.targetX = 1;
        ASSERT_FALSE(SetRdsOptionNumber(params, RdsOption::TargetX, value)) << value;
        EXPECT_EQ(params.targetX, 0.0);
        EXPECT_FALSE(std::signbit(params.targetX)) << value;
    }
}

// Numbers as numbers: whole-number options take whole numbers, numbers keep
// nine decimals and format back as text would set them.
TEST(RdsOptions, NumbersAsNumbers) {
    // The whole-number rows lie where doubles are exact: 2^53 is accepted as a seed, while 2^64 is
    // one past the largest seed and refused. An option whose values are words, such as Dots, takes
    // no number at all.
    const struct {
        RdsOption option;
        double value;
        const char* formatted;  // nullptr: refused
    } cases[] = {
        {RdsOption::Seed, 9007199254740992.0, "9007199254740992"},
        {RdsOption::Seed, 18446744073709551616.0, nullptr},
        {RdsOption::Seed, 1.5, nullptr},
        {RdsOption::Frame, 4294967295.0, "4294967295"},
        {RdsOption::Frame, -1, nullptr},
        {RdsOption::DotSize, 0.1 + 0.2 + 2, "2.3"},
        {RdsOption::Disparity, 1.0 / 3.0, "0.333333333"},
        {RdsOption::Disparity, NAN, nullptr},
        {RdsOption::Disparity, INFINITY, nullptr},
        {RdsOption::Disparity, -1e300, nullptr},
        {RdsOption::Correlation, 5e9, nullptr},
        {RdsOption::Density, 0.0, nullptr},
        {RdsOption::Gamma, 2.2, "2.2"},
        {RdsOption::TargetSize, 40, "40"},
        {RdsOption::Dots, 1, nullptr},
    };
    for (const auto& c : cases) {
        RdsParams params;
        const auto why = SetRdsOptionNumber(params, c.option, c.value);
        if (!c.formatted) {
            EXPECT_TRUE(why) << RdsOptionName(c.option) << " took " << c.value;
            EXPECT_EQ(params, RdsParams{});
            // Goes on before the lines below, which would hand the null text to SetRdsOption.
            continue;
        }
        ASSERT_FALSE(why) << *why;
        EXPECT_EQ(FormatRdsOption(params, c.option), c.formatted);
        RdsParams fromText;
        ASSERT_FALSE(SetRdsOption(fromText, c.option, c.formatted));
        // A number and its canonical text must store the same value: 1.0 / 3.0 is kept as what
        // 0.333333333 parses to, not as the double nearest a third.
        EXPECT_EQ(fromText, params) << c.formatted;
    }
}

}  // namespace
}  // namespace stereopair
