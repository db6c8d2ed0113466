// The recorder: a recorded session replays to the same state, and a record
// that cannot be written stops without stopping the session.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "session/recorder.h"
#include "session/script.h"
#include "stimulus/errors.h"
#include "support/image_checks.h"
#include "support/memory_sink.h"

namespace stereopair {
namespace {

using testing::MemorySink;

// The sink keeps the record as lines in memory. The test checks those lines, then feeds them to
// ParseScript and applies the steps to a fresh session, which must end with the same pixels and
// the same random state.
TEST(Recorder, WritesChangedFieldsBeforeEachActionAndReplaysToTheSameState) {
    MemorySink sink;
    Recorder recorder(sink);
    std::string why;
    ASSERT_TRUE(recorder.begin("made here", why));
    // Saving does nothing and never fails, so the save step runs in both the session and the
    // replay without touching the disk. The override is private but is still reached through the
    // ImageSaver base.
    class NullSaver : public ImageSaver {
        void save(const StimulusImage&, const std::string&) override {}
    } saver;
    // Declared after the recorder and the saver whose addresses it is given, so it is destroyed
    // before them.
    Session session(&saver);
    session.setObserver(&recorder);
    session.activate();
    // Setting a field writes nothing by itself. The value is compared with the last recorded one
    // when an action comes, so Edit14 going to 3 and back to 2 leaves no trace, while Edit13
    // appears as disparity=5 just before draw-sparse.
    session.setField(Field::Edit13, "5");
    session.setField(Field::Edit14, "3");
    session.setField(Field::Edit14, "2");  // back to what was recorded: no line
    session.press(Press::DrawSparse);
    // A value with a line break must still fit on one record line: the break is written as a
    // backslash and an n, and the line itself opens with a backslash.
    session.setField(Field::Edit12, "a\nb");
    // The selection has already changed when the conversion fails, which is why the same call
    // below is no action. The record keeps type=0 as a step and adds the error as a comment after
    // it.
    EXPECT_THROW(session.selectType(StimulusType::PhantomSparse), ConversionError);
    session.selectType(StimulusType::PhantomSparse);  // already there: no action
    session.setField(Field::Edit12, "0");
    session.selectOccluder(OccluderShape::Diamond);
    session.save(ImageSide::Left, "left.bmp");
    session.press(Press::DrawOccluder);

    EXPECT_EQ(sink.lines, (std::vector<std::string>{"# made here", "disparity=5", "draw-sparse", "\\middle=a\\nb",
                                                    "type=0", "# failed: 'a\\nb' は数値ではありません.", "middle=0",
                                                    "occluder=1", "save-left=left.bmp", "draw-occluder"}));

    // The sink holds lines without their ends, so each gets its newline back before parsing.
    std::string script;
    for (const std::string& line : sink.lines) script += line + "\n";
    const auto steps = ParseScript(script, "record");
    // ParseScript returns a variant; stopping here keeps std::get below from throwing on a parse
    // error.
    ASSERT_TRUE(std::holds_alternative<std::vector<Step>>(steps));
    Session replay(&saver);
    replay.activate();
    for (const Step& step : std::get<std::vector<Step>>(steps)) {
        try {
            // The type=0 step fails again here, because the middle field is still not a number at
            // that point. Catching the error lets the later steps run, as they did in the session.
            replay.apply(step);
        } catch (const ActionError&) {
        }
    }
    EXPECT_TRUE(testing::SamePixels(replay.pair().left, session.pair().left));
    EXPECT_TRUE(testing::SamePixels(replay.pair().right, session.pair().right));
    // Equal pixels alone would not show that both sessions made the same random draws; an equal
    // state means the next action draws alike too.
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
    session.setOption(Option::DisparitySplit, 1);
    session.press(Press::DrawJulesz);
    // The lines follow the order of the calls: the disparity field comes out before the split
    // option that was set after it. The option value 1 is written by its name, exact.
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"image-size=64", "disparity=3", "disparity-split=exact",
                                                    "draw-julesz"}));

    std::string script;
    for (const std::string& line : sink.lines) script += line + "\n";
    const auto steps = ParseScript(script, "record");
    ASSERT_TRUE(std::holds_alternative<std::vector<Step>>(steps));
    Session replay;
    replay.activate();
    // Nothing is caught, since no step failed while recording; an exception here fails the test.
    for (const Step& step : std::get<std::vector<Step>>(steps)) replay.apply(step);
    EXPECT_EQ(replay.options(), session.options());
    EXPECT_TRUE(testing::SameState(replay, session));
}

// draw-rds and its options are recorded as they are set, in their canonical
// text, and a refusal as a comment; the replay paints the same bytes of the
// images and the maps.
TEST(Recorder, WritesDrawRdsAndItsOptionsAndReplaysTheSamePairAndMaps) {
    MemorySink sink;
    Recorder recorder(sink);
    Session session;
    session.setObserver(&recorder);
    session.activate();
    // This is 2^64 - 1, the largest unsigned 64-bit value. A double cannot hold it exactly, so a
    // detour through floating point would change the seed.
    session.setRdsOption(RdsOption::Seed, "18446744073709551615");
    session.setRdsOptionNumber(RdsOption::Disparity, -2.5);
    session.setRdsOption(RdsOption::DotShape, "round");
    // The setter accepts 400, and only drawRds refuses it. The record therefore has the option
    // line, then draw-rds, then the failure comment.
    session.setRdsOption(RdsOption::TargetSize, "400");
    std::string refusal;
    try {
        session.drawRds();
    } catch (const RdsRefusal& e) {
        refusal = e.message();
    }
    // If drawRds did not throw, refusal is still empty and this check fails.
    EXPECT_TRUE(refusal.starts_with("rds-target-size: ")) << refusal;
    session.setRdsOption(RdsOption::TargetSize, "auto");
    session.setRdsOptionNumber(RdsOption::Gamma, 2);
    session.setField(Field::Edit13, "7");  // recorded before the next action, read by none
    session.drawRds();
    EXPECT_EQ(sink.lines,
              (std::vector<std::string>{"rds-seed=18446744073709551615", "rds-disparity=-2.5", "rds-dot-shape=round",
                                        "rds-target-size=400", "draw-rds",
                                        "# failed: " + ErrorBoxText(refusal),
                                        "rds-target-size=auto", "rds-gamma=2", "disparity=7", "draw-rds"}));

    std::string script;
    for (const std::string& line : sink.lines) script += line + "\n";
    const auto steps = ParseScript(script, "record");
    ASSERT_TRUE(std::holds_alternative<std::vector<Step>>(steps));
    Session replay;
    replay.activate();
    for (const Step& step : std::get<std::vector<Step>>(steps)) {
        try {
            // The refused draw-rds is an ordinary step in the record, so it is refused again
            // before the target size goes back to auto.
            replay.apply(step);
        } catch (const ActionError&) {
        }
    }
    EXPECT_TRUE(testing::SameState(replay, session));
    EXPECT_EQ(replay.rdsParams(), session.rdsParams());
    // Both results are dereferenced, so each session needs a completed draw-rds; the second one
    // provides it.
    EXPECT_TRUE(testing::SameMaps(*replay.rdsTruth(), *session.rdsTruth()));
}

// An action ended by what is not its own error is recorded as failed too,
// not as an action that ran: memory that ran out, a saver's own exception.
TEST(Recorder, WritesAFailureThatIsNotAnActionsOwnError) {
    // Each case pairs an exception with the comment expected for it: bad_alloc is recorded as out
    // of memory, the runtime_error with its own text, both closed by a full stop.
    const struct {
        const char* what;
        std::function<void()> fail;
        const char* comment;
    } cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, "# failed: out of memory."},
        {"another exception", [] { throw std::runtime_error("the disk went away"); }, "# failed: the disk went away."},
    };
    for (const auto& c : cases) {
        class FailingSaver : public ImageSaver {
        public:
            explicit FailingSaver(const std::function<void()>& fail) : fail_(fail) {}
            void save(const StimulusImage&, const std::string&) override { fail_(); }
            void saveMap(std::span<const float>, int, const std::string&) override { fail_(); }

        private:
            // Only a reference is kept; it stays valid because the cases array outlives every
            // saver made in the loop.
            const std::function<void()>& fail_;
        } saver(c.fail);
        MemorySink sink;
        Recorder recorder(sink);
        Session session(&saver);
        session.setObserver(&recorder);
        session.activate();
        // The exception must reach the caller as well as the record: the recorder notes it but the
        // session does not swallow it.
        EXPECT_ANY_THROW(session.save(ImageSide::Left, "left.bmp")) << c.what;
        // Makes the maps that saveRdsMap hands to the failing saver next.
        session.drawRds();
        EXPECT_ANY_THROW(session.saveRdsMap(RdsMap::Luminance, ImageSide::Right, "l.pfm")) << c.what;
        // After two failed saves the recorder must still take an ordinary action, with no failure
        // comment behind it.
        session.press(Press::DrawJulesz);
        EXPECT_EQ(sink.lines, (std::vector<std::string>{"save-left=left.bmp", c.comment, "draw-rds",
                                                        "save-luminance-right=l.pfm", c.comment, "draw-julesz"}))
            << c.what;
    }
}

// Every rds-… option at each end of its range, and every name, replays from
// its record to the same value.
TEST(Recorder, EveryRdsOptionAtItsEndsReplaysToTheSameValue) {
    // Collects the texts to try for each option from its table row: its non-empty names, and its
    // numeric limits where it takes numbers. A NamedOrNumber option gets both. Each text then has
    // a session, record and replay of its own.
    for (const RdsOptionRow& row : kRdsOptionTable) {
        std::vector<std::string> texts;
        for (const std::string_view name : row.names)
            if (!name.empty()) texts.emplace_back(name);
        if (row.kind == RdsValueKind::Whole) texts.insert(texts.end(), {"0", std::to_string(row.wholeHigh)});
        if (row.kind == RdsValueKind::Number || row.kind == RdsValueKind::NamedOrNumber) {
            RdsParams p;
            // The least value over an open end, then the ends themselves.
            ASSERT_FALSE(SetRdsOptionNumber(p, row.option, row.lowOpen ? row.low + 1e-9 : row.low));
            // Taking the text from FormatRdsOption gives the canonical form, which the exact text
            // comparison at the end depends on.
            texts.push_back(FormatRdsOption(p, row.option));
            ASSERT_FALSE(SetRdsOptionNumber(p, row.option, row.high));
            texts.push_back(FormatRdsOption(p, row.option));
        }
        for (const std::string& text : texts) {
            MemorySink sink;
            Recorder recorder(sink);
            Session session;
            session.setObserver(&recorder);
            session.setRdsOption(row.option, text);
            session.press(Press::DrawJulesz);  // an action, so a changed value is on record
            std::string script;
            for (const std::string& line : sink.lines) script += line + "\n";
            const auto steps = ParseScript(script, "record");
            ASSERT_TRUE(std::holds_alternative<std::vector<Step>>(steps)) << script;
            Session replay;
            for (const Step& step : std::get<std::vector<Step>>(steps)) replay.apply(step);
            EXPECT_EQ(replay.rdsParams(), session.rdsParams()) << row.name << "=" << text;
            EXPECT_EQ(replay.rdsOptionText(row.option), text) << row.name;
        }
    }
}

// The sink takes one line, draw-all, and refuses the second, disparity or dot size alike, with the
// reason disk full.
TEST(Recorder, StopsAtTheFirstLineItCannotWriteAndSaysWhyOnce) {
    MemorySink sink(1);
    Recorder recorder(sink);
    Session session;
    session.setObserver(&recorder);
    session.activate();
    session.press(Press::DrawAll);
    EXPECT_EQ(recorder.takeStopReason(), std::nullopt);
    session.setField(Field::Edit14, "4");
    const std::uint32_t before = session.randomState();
    session.press(Press::DrawSparse);  // its field line is the second
    EXPECT_TRUE(recorder.stopped());
    EXPECT_NE(session.randomState(), before) << "the action runs all the same";
    // Taking the reason also clears it, so the second call returns nothing and the stop is
    // reported once.
    EXPECT_EQ(recorder.takeStopReason(), "disk full");
    EXPECT_EQ(recorder.takeStopReason(), std::nullopt);
    const int attempts = sink.attempts;
    session.press(Press::DrawJulesz);
    EXPECT_EQ(sink.attempts, attempts) << "nothing more is tried once recording stopped";
    // The draw-sparse line is missing too: once its field line was refused, the action was not
    // written without it.
    EXPECT_EQ(sink.lines, std::vector<std::string>{"draw-all"});
    EXPECT_EQ(session.field(Field::Edit14), "4");
}

}  // namespace
}  // namespace stereopair
