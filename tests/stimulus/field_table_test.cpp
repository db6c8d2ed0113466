// The one table of the fields, and the README's copy of it.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "stimulus/fields.h"

namespace stereopair {
namespace {

// The last cell of a README row: a row read by the first and third painters gives "Julesz,
// occluder", and one read by none gives an empty text. The order of the pairs is the order the
// README must use.
std::string ReadBy(const FieldRow& row) {
    std::string readers;
    for (const auto& [reads, name] : {std::pair{row.readBy.julesz, "Julesz"}, std::pair{row.readBy.sparse, "sparse"},
                                      std::pair{row.readBy.occluder, "occluder"}})
        if (reads) readers += (readers.empty() ? "" : ", ") + std::string(name);
    return readers;
}

TEST(FieldTable, NamesAreFoundByNameAndEditNOnly) {
    std::set<std::string_view> names;
    for (const FieldRow& row : kFieldTable) {
        EXPECT_EQ(FieldFromName(row.name), row.field);
        EXPECT_EQ(FieldFromName("Edit" + std::to_string(FieldNumber(row.field))), row.field);
        // insert reports false for a name already in the set, so two rows cannot share a name.
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
    }
    // A number counts only as std::to_string writes it, without a leading zero, a sign or trailing
    // text. Names must match in case and spacing too.
    for (const char* stranger : {"", "Edit", "Edit0", "Edit15", "Edit01", "Edit+1", "edit1", "Disparity",
                                 "disparity ", "dot_size", "Edit1x"})
        EXPECT_EQ(FieldFromName(stranger), std::nullopt) << "'" << stranger << "'";
}

// A line of the README's field table, "| N | `name` | A | B | C |" with one
// space inside each bar, as "N name A | B | C"; nothing for any other line.
std::optional<std::string> FieldTableRow(std::string_view line) {
    // Removes the expected start from the line, or leaves the line as it was and reports false.
    // The steps below therefore always look at the front of what remains.
    const auto take = [&](std::string_view start) {
        if (!line.starts_with(start)) return false;
        line.remove_prefix(start.size());
        return true;
    };
    if (!take("| ")) return std::nullopt;
    const auto digits = line.find_first_not_of("0123456789");
    // Either there is no number, as in the table's heading, or nothing follows it.
    if (digits == 0 || digits == std::string_view::npos) return std::nullopt;
    std::string row(line.substr(0, digits));
    line.remove_prefix(digits);
    if (!take(" | `")) return std::nullopt;
    const auto tick = line.find('`');
    if (tick == 0 || tick == std::string_view::npos) return std::nullopt;
    row += ' ';
    row += line.substr(0, tick);
    line.remove_prefix(tick);
    if (!take("` |")) return std::nullopt;
    // Each round takes one cell and its closing bar. From " A | B | C |" the first bar is at 3, so
    // substr(1, 1) gives "A" and " B | C |" is left.
    for (const char* before : {" ", " | ", " | "}) {
        const auto bar = line.find('|');
        // The test for bar < 2 must come before the indexing and the subtraction, which would wrap
        // below zero. An empty cell therefore needs two spaces between its bars.
        if (bar == std::string_view::npos || bar < 2 || line.front() != ' ' || line[bar - 1] != ' ') return std::nullopt;
        row += before;
        row += line.substr(1, bar - 2);
        line.remove_prefix(bar + 1);
    }
    // Text after the last bar, even a single space, means this is not a field row.
    if (!line.empty()) return std::nullopt;
    return row;
}

// The README lists the fields for people; it must say what the program does.
TEST(FieldTable, TheReadmeShowsTheTable) {
    std::ifstream readme(STEREOPAIR_SOURCE_DIR "/README.md");
    ASSERT_TRUE(readme) << "README.md not found";
    std::vector<std::string> shown, expected;
    for (std::string text; std::getline(readme, text);)
        if (auto row = FieldTableRow(text)) shown.push_back(std::move(*row));
    for (const FieldRow& row : kFieldTable)
        expected.push_back(std::to_string(FieldNumber(row.field)) + " " + std::string(row.name) + " " +
                           std::string(row.defaultText) + " | " + FieldLabelText(row) + " | " + ReadBy(row));
    // Comparing whole lists also catches rows that are missing, extra or out of order.
    EXPECT_EQ(shown, expected);
}

}  // namespace
}  // namespace stereopair
