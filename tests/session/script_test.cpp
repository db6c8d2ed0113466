// Script lines: every token has one line and back, and a script's text,
// whole or in pieces, gives its steps or the first line it cannot use.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "session/script.h"

namespace stereopair {
namespace {

using namespace std::string_literals;

// Tokens a line cannot carry as they are, and ones that only look escaped.
TEST(ScriptLine, CarriesEveryTokenAndParsesBackToIt) {
    const std::pair<std::string, std::string> cases[] = {
        {"Edit12=12 ", "Edit12=12 "},
        {"Edit12=a\\nb", "Edit12=a\\nb"},  // a backslash and an n, typed
        {"Edit12=a\nb", "\\Edit12=a\\nb"},
        {"Edit12=\r", "\\Edit12=\\r"},
        {"save-left=x\\y\nz", "\\save-left=x\\\\y\\nz"},
        {"Edit3=\r\n\\", "\\Edit3=\\r\\n\\\\"},
        {"Edit3=1\0"s + "2", "Edit3=1\0"s + "2"},
    };
    std::string script;
    std::vector<Step> expected;
    for (const auto& [token, line] : cases) {
        EXPECT_EQ(ScriptLine(token), line);
        script += line + "\n";
        expected.push_back(*ParseToken(token).step);
    }
    const auto parsed = ParseScript(script, "f");
    ASSERT_TRUE(std::holds_alternative<std::vector<Step>>(parsed)) << std::get<ScriptError>(parsed).reason;
    EXPECT_EQ(std::get<std::vector<Step>>(parsed), expected);
}

TEST(ParseScript, LinesCommentsLineEndsAndErrors) {
    const std::string longest = "Edit12=" + std::string(kScriptLineLimit - 7, '7');
    const Step longestStep = *ParseToken(longest).step;
    struct Case {
        std::string text;
        std::variant<std::vector<Step>, std::string> result;  // the steps or the error
    };
    const Case cases[] = {
        {"", std::vector<Step>{}},
        {"\n\n# only comments\n#draw-all\n", std::vector<Step>{}},
        {"draw-all", std::vector<Step>{Press::DrawAll}},
        {"draw-all\r\ntype=0\r\n", std::vector<Step>{Press::DrawAll, SelectType{StimulusType::PhantomSparse}}},
        {"\r\n\r\ndraw-sparse", std::vector<Step>{Press::DrawSparse}},
        {"Edit12=1 \r\n", std::vector<Step>{SetField{Field::Edit12, "1 "}}},
        {"Edit12=1\r\r\n", std::vector<Step>{SetField{Field::Edit12, "1\r"}}},
        {"Edit12=1\r", std::vector<Step>{SetField{Field::Edit12, "1"}}},  // no line feed, a carriage return all the same
        {"save-left=crname.bmp\r", std::vector<Step>{SaveImage{ImageSide::Left, "crname.bmp"}}},
        {" # not a comment\n", "s.txt:1: cannot use ' # not a comment': no action named ' # not a comment'"},
        {"draw-all\n\n# c\ndraw all\n", "s.txt:4: cannot use 'draw all': no action named 'draw all'; did you mean 'draw-all'?"},
        {"draw-all\r\nbogus\r\n", "s.txt:2: cannot use 'bogus': no action named 'bogus'"},
        {"\\Edit1=\\t\n", "s.txt:1: cannot use '\\Edit1=\\t'"},
        {"\\Edit1=\\\n", "s.txt:1: cannot use '\\Edit1=\\'"},
        {"\\bogus\n", "s.txt:1: cannot use '\\bogus': no action named 'bogus'"},
        {"\x1b[2Jdraw\tall\x7f\n", "s.txt:1: cannot use '\\x1b[2Jdraw\\tall\\x7f': no action named '\\x1b[2Jdraw\\tall\\x7f'"},  // not sent to a terminal as it is
        // The longest token line, its line end aside; comments may be longer.
        {longest + "\r\n#" + std::string(kScriptLineLimit + 1, '#') + "\n" + longest,
         std::vector<Step>{longestStep, longestStep}},
        {"draw-all\n" + longest + "7\ndraw-all\n", "s.txt:2: the line is longer than 4 MiB (4194304 bytes)"},
        {longest + "\r7", "s.txt:1: the line is longer than 4 MiB (4194304 bytes)"},
        {"square=plain\nimage-size=12\n",
         "s.txt:2: cannot use 'image-size=12': image-size is a whole number 16 … 4096, not '12'"},
    };
    for (const Case& c : cases) {
        const auto parsed = ParseScript(c.text, "s.txt");
        if (const auto* steps = std::get_if<std::vector<Step>>(&c.result)) {
            ASSERT_TRUE(std::holds_alternative<std::vector<Step>>(parsed)) << std::get<ScriptError>(parsed).reason;
            EXPECT_EQ(std::get<std::vector<Step>>(parsed), *steps) << c.text;
        } else {
            ASSERT_TRUE(std::holds_alternative<ScriptError>(parsed)) << c.text;
            EXPECT_EQ(std::get<ScriptError>(parsed).reason, std::get<std::string>(c.result));
        }
    }
}

// A script read in pieces, however they cut its lines, gives what the whole
// text gives, and a line that cannot be used ends the reading.
TEST(ScriptParser, PiecesMayCutTheTextAnywhere) {
    // Six lines that give four steps, since the comment and the blank line give none. Both kinds
    // of line end occur, one line is escaped, and the last ends in a carriage return with no line
    // feed.
    const std::string text = "# c\r\ndraw-all\r\n\r\n\\Edit12=a\\nb\nsave-left=x y\r\nstate=7\r";
    std::vector<int> wholeLines;
    const auto whole = std::get<std::vector<Step>>(ParseScript(text, "s", &wholeLines));
    ASSERT_EQ(whole.size(), 4u);
    // The sizes run from one byte at a time, which cuts each \r\n and the \n escape in two, up to
    // the whole text as one piece.
    for (std::size_t size = 1; size <= text.size(); ++size) {
        std::vector<Step> steps;
        std::vector<int> lines;
        ScriptParser parser("s", [&](Step&& step, int line) {
            steps.push_back(std::move(step));
            lines.push_back(line);
        });
        for (std::size_t at = 0; at < text.size(); at += size) EXPECT_TRUE(parser.add(std::string_view(text).substr(at, size)));
        // The last line has no line feed, so only finish() can tell that it is complete and that
        // its carriage return is a line end.
        EXPECT_TRUE(parser.finish());
        EXPECT_EQ(steps, whole) << "pieces of " << size;
        EXPECT_EQ(lines, wholeLines) << "pieces of " << size;
        EXPECT_EQ(parser.lineCount(), 6);
    }

    int steps = 0;
    ScriptParser parser("s", [&](Step&&, int) { ++steps; });
    EXPECT_TRUE(parser.add("draw-all\ndra"));
    // The two pieces join to the line "draw", which is no action. The "draw-all" after it in the
    // same piece is not handed over, and later calls keep returning false, so the count stays at
    // 1.
    EXPECT_FALSE(parser.add("w\ndraw-all\n"));
    EXPECT_FALSE(parser.add("draw-all\n"));
    EXPECT_FALSE(parser.finish());
    EXPECT_EQ(parser.error()->reason, "s:2: cannot use 'draw': no action named 'draw'");
    EXPECT_EQ(steps, 1);
}

}  // namespace
}  // namespace stereopair
