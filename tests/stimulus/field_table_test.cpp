// The one table of the fields, and the README's copy of it.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "stimulus/fields.h"

namespace stereopair {
namespace {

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
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
    }
    for (const char* stranger : {"", "Edit", "Edit0", "Edit15", "Edit01", "Edit+1", "edit1", "Disparity",
                                 "disparity ", "dot_size", "Edit1x"})
        EXPECT_EQ(FieldFromName(stranger), std::nullopt) << "'" << stranger << "'";
}

// The README lists the fields for people; it must say what the program does.
TEST(FieldTable, TheReadmeShowsTheTable) {
    std::ifstream readme(STEREOPAIR_SOURCE_DIR "/README.md");
    ASSERT_TRUE(readme) << "README.md not found";
    const std::regex line(R"(\| (\d+) \| `([^`]+)` \| ([^|]*) \| ([^|]*) \| ([^|]*) \|)");
    std::vector<std::string> shown, expected;
    for (std::string text; std::getline(readme, text);) {
        std::smatch m;
        if (std::regex_match(text, m, line))
            shown.push_back(m[1].str() + " " + m[2].str() + " " + m[3].str() + " | " + m[4].str() + " | " + m[5].str());
    }
    for (const FieldRow& row : kFieldTable)
        expected.push_back(std::to_string(FieldNumber(row.field)) + " " + std::string(row.name) + " " +
                           std::string(row.defaultText) + " | " + FieldLabelText(row) + " | " + ReadBy(row));
    EXPECT_EQ(shown, expected);
}

}  // namespace
}  // namespace stereopair
