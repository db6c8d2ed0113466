// The session's rules: how it starts, what each event does to the pair and
// the random state, what a failure leaves, and what an observer is told.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>

#include "stimulus/errors.h"
#include "stimulus/session.h"
#include "support/cpu_time.h"
#include "support/image_checks.h"
#include "support/test_fields.h"

namespace stereopair {
namespace {

using testing::ActionTimeBound;
using testing::CpuSecondsOf;
using testing::SamePixels;
using testing::Scratch;
using testing::TestFields;

// The pair and random state a painter called directly leaves.
struct Expected {
    // Held by value, so a painter can work on this copy without touching the session it was taken
    // from.
    StimulusPair pair;
    RandomState random;
};
Expected From(const Session& session) { return {session.pair(), RandomState{session.randomState()}}; }

::testing::AssertionResult Matches(const Session& session, const Expected& expected) {
    // The images are compared before the random state, so a failure names the side that differs.
    // The state is checked as well because a painter could give the right pixels and still make
    // the wrong number of draws.
    if (auto left = SamePixels(session.pair().left, expected.pair.left); !left) return left << " (left)";
    if (auto right = SamePixels(session.pair().right, expected.pair.right); !right) return right << " (right)";
    if (session.randomState() != expected.random.value)
        return ::testing::AssertionFailure() << "random state " << session.randomState();
    return ::testing::AssertionSuccess();
}

TEST(Session, StartsAsTheWindowOpensAndPaintsTheStartUpPairOnce) {
    Session session;
    // Field numbers start at 1 while the table of default texts starts at 0, hence the n - 1.
    for (int n = 1; n <= kFieldCount; ++n)
        EXPECT_EQ(session.field(*FieldFromNumber(n)), kDefaultFieldTexts[static_cast<std::size_t>(n - 1)]);
    EXPECT_EQ(session.stimulusType(), 2);
    EXPECT_EQ(session.occluderShape(), 0);
    EXPECT_EQ(session.randomState(), 0u);
    EXPECT_FALSE(session.pair().left.created()) << "nothing is painted before the first activation";

    // Taken before activation, so the painter called below starts from the same unpainted pair and
    // random state 0 as the session does.
    Expected expected = From(session);
    drawJulesz(TestFields(), expected.pair, expected.random, Scratch());
    EXPECT_TRUE(session.activate());
    EXPECT_TRUE(Matches(session, expected));
    EXPECT_FALSE(session.activate());
    EXPECT_TRUE(Matches(session, expected)) << "a second activation paints nothing";
}

// One row per event: the session's state before it (a type, a shape, a
// field), the event, and the painter call it must equal.
struct EventRow {
    const char* what;
    int type, shape;
    // A Step can hold any kind of event: a button press, a selection or a field change.
    Step event;
    std::function<void(const TestFields&, Expected&)> paints;  // nothing: paints nothing, draws nothing
};

// GoogleTest finds this by argument-dependent lookup and prints the row's description when a case
// fails.
void PrintTo(const EventRow& row, std::ostream* out) { *out << row.what; }

auto Julesz() {
    return [](const TestFields& f, Expected& e) { drawJulesz(f, e.pair, e.random, Scratch()); };
}
// The type is captured by value because the returned function is stored in a row and called long
// after this call has ended.
auto Sparse(int type) {
    return [type](const TestFields& f, Expected& e) { drawSparse(f, type, e.pair, e.random, Scratch()); };
}
auto Occluder(int shape) { return [shape](const TestFields& f, Expected& e) { drawOccluder(f, shape, e.pair); }; }

class SessionEvents : public ::testing::TestWithParam<EventRow> {};

// The session runs the event while the painter runs directly on a copy of the state just before
// it; both must end with the same pixels and the same random state.
TEST_P(SessionEvents, PaintWhatTheirPainterPaintsFromTheSameState) {
    const EventRow& row = GetParam();
    Session session;
    session.activate();
    session.selectType(row.type);
    session.selectOccluder(row.shape);
    // Fields are read afresh by each action.
    session.setField(Field::Edit13, "-7");
    session.setField(Field::Edit6, "128");
    // Set after the selections, because a selection that changes something redraws and advances
    // the random state.
    session.setRandomState(0x9E3779B9u);
    TestFields fields;
    fields.set(Field::Edit13, "-7").set(Field::Edit6, "128");

    // The snapshot must come after all the setup and before the event, or the two sides would
    // start from different states.
    Expected expected = From(session);
    // For a row without a painter the snapshot stays as it is, so the event must leave both images
    // and the random state unchanged.
    if (row.paints) row.paints(fields, expected);
    session.apply(row.event);
    EXPECT_TRUE(Matches(session, expected));
}

// DrawSparse uses the sparse painter even when type 2 is selected, whereas DrawAll and a changed
// selection choose by type: 2 goes to the Julesz painter, 0 and 1 to the sparse one. Cases are
// named by index because GoogleTest does not allow the spaces and punctuation of the descriptions
// in test names.
INSTANTIATE_TEST_SUITE_P(
    EveryEvent, SessionEvents,
    ::testing::Values(
        EventRow{"draw Julesz", 0, 0, Press::DrawJulesz, Julesz()},
        EventRow{"draw sparse with capture (Julesz) selected", 2, 0, Press::DrawSparse, Sparse(2)},
        EventRow{"draw sparse with phantom selected", 0, 1, Press::DrawSparse, Sparse(0)},
        EventRow{"draw occluder, rectangle", 1, 0, Press::DrawOccluder, Occluder(0)},
        EventRow{"draw occluder, diamond", 2, 1, Press::DrawOccluder, Occluder(1)},
        EventRow{"draw all, sparse type", 1, 1, Press::DrawAll, Sparse(1)},
        EventRow{"draw all, Julesz type", 2, 1, Press::DrawAll, Julesz()},
        EventRow{"type moves to sparse", 2, 0, SelectType{0}, Sparse(0)},
        EventRow{"type moves to Julesz", 1, 0, SelectType{2}, Julesz()},
        EventRow{"type selected again", 1, 0, SelectType{1}, nullptr},
        EventRow{"occluder moves: the stereogram, no occluder", 0, 0, SelectOccluder{1}, Sparse(0)},
        EventRow{"occluder moves with Julesz", 2, 1, SelectOccluder{0}, Julesz()},
        EventRow{"occluder selected again", 0, 1, SelectOccluder{1}, nullptr},
        EventRow{"a field set", 0, 0, SetField{Field::Edit14, "5"}, nullptr}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

TEST(Session, AFailedActionKeepsWhatWasPaintedAndTheSessionGoesOn) {
    Session session;
    session.activate();
    const Expected before = From(session);
    // Setting a field accepts any text; the conversion, and so the error, comes when an action
    // reads it.
    session.setField(Field::Edit12, "abc");
    try {
        session.selectType(0);
        FAIL() << "no error";
    } catch (const ConversionError& e) {
        EXPECT_EQ(e.message(), "'abc' は数値ではありません");
    }
    EXPECT_EQ(session.stimulusType(), 0) << "the selection moved even though its redraw failed";
    // The error came before any pixel was painted or number drawn, so the start-up pair and its
    // random state are still there.
    EXPECT_TRUE(Matches(session, before));

    session.setField(Field::Edit12, "1");
    // Taken again after the failure, so the comparison also shows that the session continues from
    // the state the failed action left. The type is now 0, which is what DrawAll must use.
    Expected after = From(session);
    drawSparse(TestFields().set(Field::Edit12, "1"), 0, after.pair, after.random, Scratch());
    session.press(Press::DrawAll);
    EXPECT_TRUE(Matches(session, after));
}

// Fields a hundred thousand characters long: every action reads them as the
// short forms of the same values and keeps within the time bound, and a
// long bad text is quoted whole.
TEST(Session, HundredThousandCharacterFieldsPaintAsTheirShortForms) {
    Session padded, plain;
    for (int n = 1; n <= kFieldCount; ++n) {
        const Field field = *FieldFromNumber(n);
        const std::string digits(DefaultFieldText(field));
        // Leading zeros do not change the value, and the padding brings each text to exactly
        // 100,000 characters: "120" gets 99,997 zeros.
        padded.setField(field, std::string(100000 - digits.size(), '0') + digits);
    }
    // The steps build on one another, so both sessions must run all of them in this order to stay
    // comparable.
    const std::function<void(Session&)> steps[] = {
        [](Session& s) { s.activate(); },
        [](Session& s) { s.selectType(1); },
        [](Session& s) { s.press(Press::DrawOccluder); },
        [](Session& s) { s.selectOccluder(1); },
        [](Session& s) { s.press(Press::DrawOccluder); },
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        // The time covers the padded session alone; the plain one serves as the reference for the
        // result.
        const double seconds = CpuSecondsOf([&] { steps[i](padded); });
        steps[i](plain);
        EXPECT_TRUE(Matches(padded, From(plain)));
        EXPECT_LT(seconds, ActionTimeBound());
    }

    // All digits, yet far too large to convert, so it is reported with the same message as text
    // that is no number.
    const std::string bad(100000, '9');
    padded.setField(Field::Edit12, bad);
    const Expected before = From(padded);
    std::string message;
    // The exception is caught inside the timed function, so building and throwing the long message
    // counts towards the time. If nothing were thrown, the message would stay empty and the
    // comparison below would fail.
    const double seconds = CpuSecondsOf([&] {
        try {
            padded.press(Press::DrawAll);
        } catch (const ConversionError& e) {
            message = e.message();
        }
    });
    EXPECT_EQ(message, "'" + bad + "' は数値ではありません");
    EXPECT_TRUE(Matches(padded, before));
    EXPECT_LT(seconds, ActionTimeBound());
}

// Records what an observer is told, with the random state at that moment.
class Log : public SessionObserver {
public:
    struct Entry {
        Step action;
        std::uint32_t randomState;
        // Comparing entries member by member lets the whole log be checked against an expected
        // list, order included.
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> entries;
    void beforeAction(const Session& session, const Step& action) override {
        entries.push_back({action, session.randomState()});
    }
};

class FailingSaver : public ImageSaver {
public:
    std::vector<std::string> names;
    void save(const StimulusImage&, const std::string& fileName) override {
        // The name is recorded before the throw, so the test can tell that the saver was reached.
        names.push_back(fileName);
        throw ActionError("full");
    }
};

TEST(Session, TheObserverHearsOfEachActionBeforeItRunsAndOfNothingElse) {
    FailingSaver saver;
    Session session(&saver);
    Log log;
    session.setObserver(&log);
    session.activate();  // the start-up pair is no action of the person's
    // The start-up drawing has already moved the random state, so the first logged entry is
    // expected to carry this value and not 0.
    const std::uint32_t started = session.randomState();
    session.setField(Field::Edit13, "8");
    session.selectType(2);                                  // already selected
    // Shape 2 and type -1 are out of range. They are refused before the observer is told, so
    // neither shows up in the log.
    EXPECT_THROW(session.selectOccluder(2), std::invalid_argument);
    EXPECT_THROW(session.selectType(-1), std::invalid_argument);
    session.selectType(0);
    const std::uint32_t afterSparse = session.randomState();
    // The save fails, but its entry is still expected because the observer hears of an action
    // before it is tried.
    EXPECT_THROW(session.save(ImageSide::Right, "R.bmp"), ActionError);
    session.setRandomState(5);
    session.press(Press::DrawOccluder);

    // SetRandomState is logged with the state it is about to replace, and the occluder press after
    // it with the new value 5.
    EXPECT_EQ(log.entries, (std::vector<Log::Entry>{{SelectType{0}, started},
                                                    {SaveImage{ImageSide::Right, "R.bmp"}, afterSparse},
                                                    {SetRandomState{5}, afterSparse},
                                                    {Press::DrawOccluder, 5}}));
    EXPECT_EQ(saver.names, std::vector<std::string>{"R.bmp"});
    // The refused selections changed nothing: the type is the 0 chosen afterwards and the shape is
    // still the initial one.
    EXPECT_EQ(session.stimulusType(), 0);
    EXPECT_EQ(session.occluderShape(), 0);
}

TEST(Session, SavesTheImageOfThatMomentThroughItsSaver) {
    class Keeping : public ImageSaver {
    public:
        // Images are kept as copies, so later drawing in the session cannot change what was saved.
        std::vector<std::pair<std::string, StimulusImage>> saved;
        void save(const StimulusImage& image, const std::string& fileName) override {
            saved.emplace_back(fileName, image);
        }
    } saver;
    Session session(&saver);
    session.activate();
    // The odd names check that the text reaches the saver untouched: spaces are kept and no
    // extension is added.
    session.save(ImageSide::Left, " L .bmp");
    session.press(Press::DrawSparse);
    session.save(ImageSide::Right, "R");
    ASSERT_EQ(saver.saved.size(), 2u);
    EXPECT_EQ(saver.saved[0].first, " L .bmp");
    EXPECT_EQ(saver.saved[1].first, "R");
    EXPECT_TRUE(SamePixels(saver.saved[1].second, session.pair().right));
    // The sparse drawing came after the first save, so the left image kept then must differ from
    // the current one. The right image was saved after that drawing and must still match.
    EXPECT_FALSE(SamePixels(saver.saved[0].second, session.pair().left));

    // This session was built without a saver, and a save on it must throw instead of passing
    // silently.
    Session unsaved;
    EXPECT_THROW(unsaved.save(ImageSide::Left, "x.bmp"), std::logic_error);
}

}  // namespace
}  // namespace stereopair
