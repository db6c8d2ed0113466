// The help texts every front end prints: each token, field and option they
// list is one the session takes, as its tables have it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "session/texts.h"

namespace stereopair {
namespace {

TEST(HelpTexts, EveryTokenListedIsOneTheScriptLanguageTakes) {
    const std::string text = TokenListText("  ");
    // Each entry's first word(s), with a value put in for N, TEXT and FILE.
    std::size_t entries = 0;
    std::string names;  // the entries' tokens, as the one-line form should give them
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at + 2, end - at - 2);
        at = end + 1;
        if (line.empty() || line.front() == ' ') continue;
        std::string tokens = line.substr(0, line.find("  "));
        names += (names.empty() ? "" : ", ") + tokens;
        for (std::size_t start = 0; start < tokens.size();) {
            std::size_t comma = tokens.find(", ", start);
            std::string token = tokens.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            start = comma == std::string::npos ? tokens.size() : comma + 2;
            if (token.starts_with("NAME=")) token = "disparity=" + token.substr(5);
            if (token == "OPTION=VALUE") token = "square=plain";
            for (const char* placeholder : {"=N", "=TEXT", "=FILE"})
                if (token.ends_with(placeholder))
                    token = token.substr(0, token.size() - std::string(placeholder).size()) + "=1";
            EXPECT_TRUE(ParseToken(token)) << token;
            ++entries;
        }
    }
    EXPECT_EQ(entries, 16u);
    EXPECT_EQ(TokenNamesText(), names);
    const std::string table = FieldTableText("");
    for (const FieldRow& row : kFieldTable) {
        const std::size_t at = table.find("  " + std::string(row.name) + " ");
        ASSERT_NE(at, std::string::npos) << row.name;
        const std::string line = table.substr(at, table.find('\n', at) - at);
        EXPECT_EQ(line.ends_with(" *"), !row.valueUsed) << line;
    }
    // Each option's line: its name, then its values, of which every one is a token.
    const std::string options = OptionListText("");
    for (const OptionRow& row : kOptionTable) {
        const std::size_t at = options.find(std::string(row.name) + " ");
        ASSERT_EQ(at == 0 || (at != std::string::npos && options[at - 1] == '\n'), true) << row.name;
        std::string values = options.substr(at + 17, options.find('\n', at) - at - 17);
        values = values.substr(0, values.find(' '));
        if (row.kind == OptionKind::WholeNumber) values = values.substr(0, values.find('-'));
        for (std::size_t start = 0; start <= values.size();) {
            const std::size_t bar = std::min(values.find('|', start), values.size());
            const std::string token = std::string(row.name) + "=" + values.substr(start, bar - start);
            EXPECT_TRUE(ParseToken(token)) << token;
            start = bar + 1;
        }
    }
}

}  // namespace
}  // namespace stereopair
