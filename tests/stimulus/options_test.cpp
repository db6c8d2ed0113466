// The option table: names, values, defaults and what a text may hold.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "stimulus/fields.h"
#include "stimulus/options.h"

namespace stereopair {
namespace {

// Checks outside the repository use these names and values as they stand.
TEST(OptionTable, NamesValuesAndDefaults) {
    // One line of text per table row, so the final comparison catches a renamed option, a moved
    // value or limit, a changed default and a change of row order at once.
    std::vector<std::string> rows;
    for (const OptionRow& row : kOptionTable) {
        std::string text(row.name);
        text.append(":");
        // The kind is tested inside the loop condition, so a whole-number row lists no values
        // here. Without it, image-size would spell out all 4081 numbers from 16 to 4096; its
        // limits are appended below instead.
        for (OptionValue v = row.low; row.kind == OptionKind::Named && v <= row.high; ++v)
            text.append(" ").append(FormatOptionValue(row.option, v));
        if (row.kind == OptionKind::WholeNumber)
            text.append(" ").append(std::to_string(row.low)).append("-").append(std::to_string(row.high));
        text.append(" default ").append(FormatOptionValue(row.option, row.defaultValue));
        rows.push_back(text);
        // The default is held both in the table and in a freshly built Options, and the two must
        // agree.
        EXPECT_EQ(Options().value(row.option), row.defaultValue) << row.name;
        EXPECT_EQ(OptionFromName(row.name), row.option);
        EXPECT_FALSE(FieldFromName(row.name)) << "an option may not take a field's name";
    }
    // For square, low is 0 and high is 1, so the loop appends " marked" and " plain", and the
    // default 0 is formatted as "marked".
    EXPECT_EQ(rows, (std::vector<std::string>{"square: marked plain default marked",
                                              "disparity-split: halves exact default halves",
                                              "image-size: 16-4096 default 300", "checks: window strict default window"}));
}

// Parsing takes the text exactly as given: case counts, and spaces or a trailing newline are not
// trimmed. A refusal has no value and a full sentence as its reason, with the newline shown
// escaped.
TEST(OptionTable, ValuesFromTextAndWhyNot) {
    struct Case {
        Option option;
        std::string text;
        std::optional<OptionValue> value;
        std::string whyNot;
    };
    // Leading zeros are accepted and read as decimal, so "0600" is 600, but a sign or a "$" prefix
    // is refused. The twenty-digit text must be refused as out of range, not wrapped into some
    // smaller number.
    const Case cases[] = {
        {Option::Square, "plain", 1, ""},
        {Option::Square, "marked", 0, ""},
        {Option::Square, "Plain", std::nullopt, "square is marked or plain, not 'Plain'"},
        {Option::Square, "plain ", std::nullopt, "square is marked or plain, not 'plain '"},
        {Option::DisparitySplit, "exact", 1, ""},
        {Option::DisparitySplit, "", std::nullopt, "disparity-split is halves or exact, not ''"},
        {Option::Checks, "strict", 1, ""},
        {Option::Checks, "window\n", std::nullopt, "checks is window or strict, not 'window\\n'"},
        {Option::ImageSize, "16", 16, ""},
        {Option::ImageSize, "4096", 4096, ""},
        {Option::ImageSize, "0600", 600, ""},
        {Option::ImageSize, "15", std::nullopt, "image-size is a whole number 16 … 4096, not '15'"},
        {Option::ImageSize, "4097", std::nullopt, "image-size is a whole number 16 … 4096, not '4097'"},
        {Option::ImageSize, "99999999999999999999", std::nullopt,
         "image-size is a whole number 16 … 4096, not '99999999999999999999'"},
        {Option::ImageSize, "+600", std::nullopt, "image-size is a whole number 16 … 4096, not '+600'"},
        {Option::ImageSize, " 600", std::nullopt, "image-size is a whole number 16 … 4096, not ' 600'"},
        {Option::ImageSize, "$258", std::nullopt, "image-size is a whole number 16 … 4096, not '$258'"},
    };
    for (const Case& c : cases) {
        const ParsedOptionValue parsed = ParseOptionValue(c.option, c.text);
        EXPECT_EQ(parsed.value, c.value) << c.text;
        // Both halves are checked for each case: a successful parse must also leave the reason
        // empty.
        EXPECT_EQ(parsed.whyNot, c.whyNot) << c.text;
    }
}

}  // namespace
}  // namespace stereopair
