// Script tokens and lines, and the recorder that writes them: every step
// has one token and back, every token one line and back, and a recorded
// session replays to the same state.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "session/script.h"
#include "stimulus/errors.h"
#include "support/image_checks.h"
#include "support/memory_sink.h"

namespace stereopair {
namespace {

using namespace std::string_literals;

TEST(ParseToken, KnownAndUnknownTokens) {
    // The text after the first '=' is the value, kept as typed: "Edit12=a=b" gives "a=b", and
    // "Edit14= 2 " keeps both blanks. A field may even be empty, but a save needs a file name. The
    // numbers of type, occluder and state are digits alone, with no blank or sign, and state ends
    // at 4294967295, the largest 32-bit value.
    const std::pair<std::string, std::optional<Step>> cases[] = {
        {"Edit1=8", SetField{Field::Edit1, "8"}},
        {"Edit14= 2 ", SetField{Field::Edit14, " 2 "}},
        {"Edit12=", SetField{Field::Edit12, ""}},
        {"Edit12=a=b", SetField{Field::Edit12, "a=b"}},
        {"disparity=-6", SetField{Field::Edit13, "-6"}},
        {"dot-size=3", SetField{Field::Edit14, "3"}},
        {"occluder-top=1", SetField{Field::Edit10, "1"}},
        {"occluder-bottom=2", SetField{Field::Edit11, "2"}},
        {"occluder-gray=$80", SetField{Field::Edit6, "$80"}},
        {"type=0", SelectType{StimulusType::PhantomSparse}},
        {"type=2", SelectType{StimulusType::CaptureJulesz}},
        {"occluder=1", SelectOccluder{OccluderShape::Diamond}},
        {"draw-julesz", Press::DrawJulesz},
        {"draw-sparse", Press::DrawSparse},
        {"draw-occluder", Press::DrawOccluder},
        {"draw-all", Press::DrawAll},
        {"save-left=L.bmp", SaveImage{ImageSide::Left, "L.bmp"}},
        {"save-right= a b=c", SaveImage{ImageSide::Right, " a b=c"}},
        {"state=0", SetRandomState{0}},
        {"state=4294967295", SetRandomState{4294967295u}},
        {"square=plain", SetOption{Option::Square, 1}},
        {"square=marked", SetOption{Option::Square, 0}},
        {"disparity-split=exact", SetOption{Option::DisparitySplit, 1}},
        {"image-size=600", SetOption{Option::ImageSize, 600}},
        {"image-size=16", SetOption{Option::ImageSize, 16}},
        {"checks=strict", SetOption{Option::Checks, 1}},
        {"square=cyan", std::nullopt},
        {"image-size=4097", std::nullopt},
        {"image-size=", std::nullopt},
        {"Square=plain", std::nullopt},
        {"checks", std::nullopt},
        {"draw", std::nullopt},
        {"draw-all ", std::nullopt},
        {"Draw-all", std::nullopt},
        {"Edit0=1", std::nullopt},
        {"Edit15=1", std::nullopt},
        {"Edit01=1", std::nullopt},
        {"Edit+1=1", std::nullopt},
        {"Edit1", std::nullopt},
        {"edit1=1", std::nullopt},
        {"Disparity=1", std::nullopt},
        {"type=3", std::nullopt},
        {"type=", std::nullopt},
        {"type= 1", std::nullopt},
        {"type=+1", std::nullopt},
        {"occluder=-1", std::nullopt},
        {"occluder=2", std::nullopt},
        {"state=4294967296", std::nullopt},
        {"state=-1", std::nullopt},
        {"state=", std::nullopt},
        {"state=1x", std::nullopt},
        {"save-left=", std::nullopt},
        {"save-middle=x", std::nullopt},
        {"", std::nullopt},
        {"=", std::nullopt},
        {"--help", std::nullopt},
    };
    for (const auto& [token, step] : cases) {
        EXPECT_EQ(ParseToken(token), step) << "'" << token << "'";
        // A refused token has no step to format. The round trip compares steps and not texts,
        // because two spellings can give one step: "Edit13=-6" and "disparity=-6" both set Edit13,
        // and FormatToken writes the name.
        if (step) {
            EXPECT_EQ(ParseToken(FormatToken(*step)), step) << "formatted back: '" << FormatToken(*step) << "'";
        }
    }
}

// Every field of the table is a token by its name and as EditN, and a step
// that sets a field is written with the name.
TEST(ParseToken, EveryFieldByItsNameAndAsEditN) {
    // The table drives the loop, so a field added to it is tested with no change here. The blank
    // in " 7" shows that neither spelling trims the value.
    for (const FieldRow& row : kFieldTable) {
        const std::string editN = "Edit" + std::to_string(FieldNumber(row.field));
        EXPECT_EQ(ParseToken(std::string(row.name) + "= 7"), Step(SetField{row.field, " 7"})) << row.name;
        EXPECT_EQ(ParseToken(editN + "= 7"), Step(SetField{row.field, " 7"})) << editN;
        EXPECT_EQ(FormatToken(SetField{row.field, "x"}), std::string(row.name) + "=x");
        // Fields and these tokens share one set of names before the '=', so a field called "state"
        // would give "state=7" two meanings.
        for (const char* other : {"type", "occluder", "state", "save-left", "save-right"})
            EXPECT_NE(row.name, other) << "a field may not take another token's name";
    }
}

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
        expected.push_back(*ParseToken(token));
    }
    const auto parsed = ParseScript(script, "f");
    // std::get throws on the alternative that is not held, so the check comes first. The message
    // after << is evaluated only on failure, when the ScriptError is there.
    ASSERT_TRUE(std::holds_alternative<std::vector<Step>>(parsed)) << std::get<ScriptError>(parsed).reason;
    EXPECT_EQ(std::get<std::vector<Step>>(parsed), expected);
}

TEST(ParseScript, LinesCommentsLineEndsAndErrors) {
    // "Edit12=" is 7 characters, so the digits fill the line to exactly the limit: 7 + 4194297 =
    // 4194304 bytes. One more character, as in a row below, is too many.
    const std::string longest = "Edit12=" + std::string(kScriptLineLimit - 7, '7');
    const Step longestStep = *ParseToken(longest);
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
            // The reason is compared whole, so the script's name, the line number, the quoting of
            // control characters and the hint are all fixed by the rows.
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

using testing::MemorySink;

// Field edits write nothing when they are made. Before an action the recorder writes the fields
// that differ from what it last recorded, so Edit14 going to 3 and back to 2 leaves no line.
TEST(Recorder, WritesChangedFieldsBeforeEachActionAndReplaysToTheSameState) {
    MemorySink sink;
    Recorder recorder(sink);
    std::string why;
    ASSERT_TRUE(recorder.begin("made here", why));
    class NullSaver : public ImageSaver {
        void save(const StimulusImage&, const std::string&) override {}
    } saver;
    Session session(&saver);
    session.setObserver(&recorder);
    session.activate();
    session.setField(Field::Edit13, "5");
    session.setField(Field::Edit14, "3");
    session.setField(Field::Edit14, "2");  // back to what was recorded: no line
    session.press(Press::DrawSparse);
    session.setField(Field::Edit12, "a\nb");
    // The redraw fails on the text of Edit12, but the selection has already moved, so the same
    // call on the next line finds the type selected and does nothing.
    EXPECT_THROW(session.selectType(StimulusType::PhantomSparse), ConversionError);
    session.selectType(StimulusType::PhantomSparse);  // already there: no action
    session.setField(Field::Edit12, "0");
    session.selectOccluder(OccluderShape::Diamond);
    session.save(ImageSide::Left, "left.bmp");
    session.press(Press::DrawOccluder);

    // The failure is written as a comment, which ParseScript skips, and the line feed in the
    // quoted text is escaped so that it stays on one line. The failed action keeps its own line,
    // type=0, because a replay needs it to move the selection.
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"# made here", "disparity=5", "draw-sparse", "\\middle=a\\nb",
                                                    "type=0", "# failed: 'a\\nb' は数値ではありません.", "middle=0",
                                                    "occluder=1", "save-left=left.bmp", "draw-occluder"}));

    std::string script;
    for (const std::string& line : sink.lines) script += line + "\n";
    const auto steps = ParseScript(script, "record");
    ASSERT_TRUE(std::holds_alternative<std::vector<Step>>(steps));
    Session replay(&saver);
    replay.activate();
    for (const Step& step : std::get<std::vector<Step>>(steps)) {
        // The step type=0 fails here again as it did live. The live session went on after it, so
        // the replay must too; letting the error out would leave the later lines unplayed.
        try {
            replay.apply(step);
        } catch (const ActionError&) {
        }
    }
    EXPECT_TRUE(testing::SamePixels(replay.pair().left, session.pair().left));
    EXPECT_TRUE(testing::SamePixels(replay.pair().right, session.pair().right));
    EXPECT_EQ(replay.randomState(), session.randomState());
}

// Options are recorded when they change, so a window's record names none.
TEST(Recorder, WritesAnOptionWhenItChangesAndReplaysIt) {
    MemorySink sink;
    Recorder recorder(sink);
    Session session;
    session.setObserver(&recorder);
    session.activate();
    session.setOption(Option::Square, 0);  // the value it has: no line
    session.setOption(Option::ImageSize, 64);
    session.setField(Field::Edit13, "3");
    // Setting an option first writes the changed fields, as an action does: disparity=3 comes
    // before disparity-split=exact although nothing was pressed in between.
    session.setOption(Option::DisparitySplit, 1);
    session.press(Press::DrawJulesz);
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"image-size=64", "disparity=3", "disparity-split=exact",
                                                    "draw-julesz"}));

    std::string script;
    for (const std::string& line : sink.lines) script += line + "\n";
    const auto steps = ParseScript(script, "record");
    ASSERT_TRUE(std::holds_alternative<std::vector<Step>>(steps));
    Session replay;
    replay.activate();
    for (const Step& step : std::get<std::vector<Step>>(steps)) replay.apply(step);
    EXPECT_EQ(replay.options(), session.options());
    EXPECT_TRUE(testing::SameState(replay, session));
}

TEST(Recorder, StopsAtTheFirstLineItCannotWriteAndSaysWhyOnce) {
    // The sink takes one line and refuses the next, giving "disk full" as the reason.
    MemorySink sink(1);
    Recorder recorder(sink);
    Session session;
    session.setObserver(&recorder);
    session.activate();
    session.press(Press::DrawAll);
    EXPECT_EQ(recorder.takeStopReason(), std::nullopt);
    // This change makes the next action need two lines, dot-size=4 and draw-sparse, so recording
    // stops at the field's line, before the action's own.
    session.setField(Field::Edit14, "4");
    const std::uint32_t before = session.randomState();
    session.press(Press::DrawSparse);  // its field line is the second
    EXPECT_TRUE(recorder.stopped());
    EXPECT_NE(session.randomState(), before) << "the action runs all the same";
    // Taking the reason also clears it, so the second call finds nothing and a caller that keeps
    // asking reports it once.
    EXPECT_EQ(recorder.takeStopReason(), "disk full");
    EXPECT_EQ(recorder.takeStopReason(), std::nullopt);
    const int attempts = sink.attempts;
    session.press(Press::DrawJulesz);
    EXPECT_EQ(sink.attempts, attempts) << "nothing more is tried once recording stopped";
    EXPECT_EQ(sink.lines, std::vector<std::string>{"draw-all"});
    EXPECT_EQ(session.field(Field::Edit14), "4");
}

}  // namespace
}  // namespace stereopair
