// The session's rules: how it starts, what each event does to the pair and
// the random state, what a failure leaves, and what an observer is told.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <span>
#include <functional>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>

#include "session/session.h"
#include "session/texts.h"
#include "session/tokens.h"
#include "stimulus/errors.h"
#include "support/cpu_time.h"
#include "support/image_checks.h"
#include "support/test_fields.h"

// Running out of memory on purpose: while armed, large allocations (an image
// of 4096 x 4096 is 64 MiB) succeed only as many times as allowed, then fail.
namespace {
// One MiB. A start-up image of 300 x 300 at 4 bytes a pixel is 360,000 bytes and passes uncounted,
// while one 4096 image or one 1024 x 1024 float map is counted.
constexpr std::size_t kLargeAllocation = std::size_t{1} << 20;
// Atomic because operator new serves the whole process, whatever thread allocates while a test has
// it armed.
std::atomic<int> g_largeAllocationsLeft{-1};  // -1: not armed
}  // namespace

// None inlined, so the compiler never pairs a free with the malloc it sees.
[[gnu::noinline]] void* operator new(std::size_t size) {
    // Small requests skip the counter, so strings, vectors of steps and the test framework's own
    // bookkeeping do not use up the allowance.
    if (size >= kLargeAllocation) {
        // Takes one from the allowance by compare-and-swap; a failed swap reloads `left` and tries
        // again. With 1 allowed, the first large request lowers it to 0 and succeeds, and the
        // second throws. Zero is not lowered further, so later large requests go on failing until
        // the test stores -1, which skips the loop.
        int left = g_largeAllocationsLeft.load();
        while (left >= 0) {
            if (left == 0) throw std::bad_alloc();
            if (g_largeAllocationsLeft.compare_exchange_weak(left, left - 1)) break;
        }
    }
    // malloc may answer a request for 0 bytes with null, which would look like running out of
    // memory here, while operator new must return a real pointer; hence at least 1 byte.
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}
// Memory from the operator new above comes from malloc, so both this form and the sized one must
// give it back with free.
[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace stereopair {
namespace {

using testing::ActionTimeBound;
using testing::CpuSecondsOf;
using testing::SameMaps;
using testing::SamePixels;
using testing::Scratch;
using testing::TestFields;

// The pair and random state a painter called directly leaves.
struct Expected {
    // A copy of its own, so a painter can be run on it without touching the session it was taken
    // from.
    StimulusPair pair;
    RandomState random;
};
// Taken before an action, this is the input for a direct painter call; taken and left alone, it is
// the record an action must not have changed.
Expected From(const Session& session) { return {session.pair(), RandomState{session.randomState()}}; }

::testing::AssertionResult Matches(const Session& session, const Expected& expected) {
    return testing::SameState(session, expected.pair, expected.random.value);
}

// The order matters: defaults are checked on a session that has painted nothing, then the first
// activation is compared with a direct Julesz painting, then a second activation must be a no-op.
TEST(Session, StartsAsTheWindowOpensAndPaintsTheStartUpPairOnce) {
    Session session;
    for (const FieldRow& row : kFieldTable) EXPECT_EQ(session.field(row.field), row.defaultText);
    EXPECT_EQ(session.stimulusType(), StimulusType::CaptureJulesz);
    EXPECT_EQ(session.occluderShape(), OccluderShape::Rectangle);
    EXPECT_EQ(session.randomState(), 0u);
    EXPECT_FALSE(session.pair().left.created()) << "nothing is painted before the first activation";

    // Taken before activation, so the painter below starts as activate() does: no images created
    // yet and a random state of 0.
    Expected expected = From(session);
    drawJulesz(TestFields(), expected.pair, expected.random, Scratch());
    EXPECT_TRUE(session.activate());
    EXPECT_TRUE(Matches(session, expected));
    // The return value tells whether this call painted: true the first time, false from then on.
    EXPECT_FALSE(session.activate());
    EXPECT_TRUE(Matches(session, expected)) << "a second activation paints nothing";
}

// One row per event: the session's state before it (a type, a shape, a
// field), the event, and the painter call it must equal.
struct EventRow {
    // Shown in failure messages through PrintTo; it holds spaces and punctuation, so it cannot
    // serve as the test's name.
    const char* what;
    StimulusType type;
    OccluderShape shape;
    Step event;
    // Advances the expected pair and random state in place. An empty function leaves both as they
    // were, which is how a row says that its event has no effect on them.
    std::function<void(const TestFields&, Expected&)> paints;  // nothing: paints nothing, draws nothing
};

// GoogleTest finds this by argument-dependent lookup and prints the row's description instead of
// its raw bytes.
void PrintTo(const EventRow& row, std::ostream* out) { *out << row.what; }

// These three helpers return callables for EventRow::paints, each calling one painter directly
// with the row's fields and the expected state.
auto Julesz() {
    return [](const TestFields& f, Expected& e) { drawJulesz(f, e.pair, e.random, Scratch()); };
}
// The type is captured by value because the callable outlives this call: it is stored in the row
// and run when the test runs.
auto Sparse(StimulusType type) {
    return [type](const TestFields& f, Expected& e) { drawSparse(f, type, e.pair, e.random, Scratch()); };
}
// This painter is given neither the random state nor scratch space, so rows using it also require
// that drawing an occluder leaves the random state alone.
auto Occluder(OccluderShape shape) {
    return [shape](const TestFields& f, Expected& e) { drawOccluder(f, shape, e.pair); };
}

// Short names that keep the rows below readable; kBand is the Rectangle shape.
constexpr auto kPhantom = StimulusType::PhantomSparse;
constexpr auto kCapture = StimulusType::CaptureSparse;
constexpr auto kJulesz = StimulusType::CaptureJulesz;
constexpr auto kBand = OccluderShape::Rectangle;
constexpr auto kDiamond = OccluderShape::Diamond;

class SessionEvents : public ::testing::TestWithParam<EventRow> {};

// Brings a session to the row's state, snapshots it, runs the painter on the snapshot and the
// event on the session, and requires the same pair and random state from both.
TEST_P(SessionEvents, PaintWhatTheirPainterPaintsFromTheSameState) {
    const EventRow& row = GetParam();
    Session session;
    // Activation and the two selections may paint, with the default fields. That is harmless
    // because the snapshot is taken after them.
    session.activate();
    session.selectType(row.type);
    session.selectOccluder(row.shape);
    // Fields are read afresh by each action.
    session.setField(Field::Edit13, "-7");
    // Set after the last painting of the setup, so a session that kept the values of an earlier
    // action would paint differently from the direct call.
    session.setField(Field::Edit6, "128");
    // A state other than the start-up one, so an event that restarted from 0 instead of going on
    // from the current state would show.
    session.setRandomState(0x9E3779B9u);
    TestFields fields;
    fields.set(Field::Edit13, "-7").set(Field::Edit6, "128");

    // Must follow the whole setup: the snapshot is then exactly what the event starts from.
    Expected expected = From(session);
    if (row.paints) row.paints(fields, expected);
    // Goes through apply, so the dispatch from a Step to the matching call is tested along with
    // the action itself.
    session.apply(row.event);
    EXPECT_TRUE(Matches(session, expected));
}

// Draw-all follows the selected type: the Julesz painter for CaptureJulesz, the sparse one for the
// other two. Draw-sparse does not switch painter: with CaptureJulesz selected it still paints
// sparse and hands that type on. Tests are named by index, since test names take only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryEvent, SessionEvents,
    ::testing::Values(
        EventRow{"draw Julesz", kPhantom, kBand, Press::DrawJulesz, Julesz()},
        EventRow{"draw sparse with capture (Julesz) selected", kJulesz, kBand, Press::DrawSparse, Sparse(kJulesz)},
        EventRow{"draw sparse with phantom selected", kPhantom, kDiamond, Press::DrawSparse, Sparse(kPhantom)},
        EventRow{"draw occluder, rectangle", kCapture, kBand, Press::DrawOccluder, Occluder(kBand)},
        EventRow{"draw occluder, diamond", kJulesz, kDiamond, Press::DrawOccluder, Occluder(kDiamond)},
        EventRow{"draw all, sparse type", kCapture, kDiamond, Press::DrawAll, Sparse(kCapture)},
        EventRow{"draw all, Julesz type", kJulesz, kDiamond, Press::DrawAll, Julesz()},
        EventRow{"type moves to sparse", kJulesz, kBand, SelectType{kPhantom}, Sparse(kPhantom)},
        EventRow{"type moves to Julesz", kCapture, kBand, SelectType{kJulesz}, Julesz()},
        EventRow{"type selected again", kCapture, kBand, SelectType{kCapture}, nullptr},
        EventRow{"occluder moves: the stereogram, no occluder", kPhantom, kBand, SelectOccluder{kDiamond},
                 Sparse(kPhantom)},
        EventRow{"occluder moves with Julesz", kJulesz, kDiamond, SelectOccluder{kBand}, Julesz()},
        EventRow{"occluder selected again", kPhantom, kDiamond, SelectOccluder{kDiamond}, nullptr},
        EventRow{"a field set", kPhantom, kBand, SetField{Field::Edit14, "5"}, nullptr}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

// A bad field is accepted when set and refused when an action reads it. The test then corrects the
// field and checks that the session goes on from the unchanged pair and random state.
TEST(Session, AFailedActionKeepsWhatWasPaintedAndTheSessionGoesOn) {
    Session session;
    session.activate();
    const Expected before = From(session);
    session.setField(Field::Edit12, "abc");
    // A try block instead of EXPECT_THROW because the text of the error is checked, and it must
    // quote the field's content.
    try {
        session.selectType(StimulusType::PhantomSparse);
        FAIL() << "no error";
    } catch (const ConversionError& e) {
        EXPECT_EQ(e.message(), "'abc' は数値ではありません");
    }
    EXPECT_EQ(session.stimulusType(), kPhantom) << "the selection moved even though its redraw failed";
    // The random state is compared too, so the failed redraw has used up no random numbers.
    EXPECT_TRUE(Matches(session, before));

    session.setField(Field::Edit12, "1");
    // The pair and random state are still those of the start-up painting, so the expected result
    // is a phantom painting made directly from there.
    Expected after = From(session);
    drawSparse(TestFields().set(Field::Edit12, "1"), kPhantom, after.pair, after.random, Scratch());
    // Paints phantom because the selection survived the failed redraw; had it been rolled back,
    // this would paint the Julesz pair and differ.
    session.press(Press::DrawAll);
    EXPECT_TRUE(Matches(session, after));
}

// Fields a hundred thousand characters long: every action reads them as the
// short forms of the same values and keeps within the time bound, and a
// long bad text is quoted whole.
TEST(Session, HundredThousandCharacterFieldsPaintAsTheirShortForms) {
    // Both sessions go through the same steps; they differ only in how long the texts of their
    // fields are.
    Session padded, plain;
    // Fields are numbered from 1, so the loop runs up to and including kFieldCount.
    for (int n = 1; n <= kFieldCount; ++n) {
        const Field field = *FieldFromNumber(n);
        const std::string digits(DefaultFieldText(field));
        // Each text becomes exactly 100,000 characters: a default of two digits gets 99,998 zeros
        // in front. This needs defaults without a sign, since zeros before a minus would not spell
        // the same number.
        padded.setField(field, std::string(100000 - digits.size(), '0') + digits);
    }
    // Between them the steps run the Julesz, sparse and occluder painters, the occluder once in
    // each shape. Each step builds on the one before, so the order must be the same for both
    // sessions.
    const std::function<void(Session&)> steps[] = {
        [](Session& s) { s.activate(); },
        [](Session& s) { s.selectType(StimulusType::CaptureSparse); },
        [](Session& s) { s.press(Press::DrawOccluder); },
        [](Session& s) { s.selectOccluder(OccluderShape::Diamond); },
        [](Session& s) { s.press(Press::DrawOccluder); },
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        // Processor time, not elapsed time, so waiting for a busy machine does not count; the
        // plain session's step is left out of the measurement.
        const double seconds = CpuSecondsOf([&] { steps[i](padded); });
        steps[i](plain);
        EXPECT_TRUE(Matches(padded, From(plain)));
        EXPECT_LT(seconds, ActionTimeBound());
    }

    // Digits alone, but a value of about ten to the power 100,000, far beyond a double. It must be
    // refused as a conversion error and not taken as some clamped number.
    const std::string bad(100000, '9');
    padded.setField(Field::Edit12, bad);
    const Expected before = From(padded);
    std::string message;
    const double seconds = CpuSecondsOf([&] {
        // Caught inside the measured call, so the cost of building and throwing an error that
        // quotes 100,000 characters counts towards the time bound.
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
    // Pairs the action with the random state it starts from, so the tests can tell that the
    // observer was called before the action and not after it.
    struct Entry {
        Step action;
        std::uint32_t randomState;
        // Lets EXPECT_EQ compare whole vectors of entries, which also checks their order and
        // number.
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> entries;
    std::vector<std::string> failures;
    // Reads the random state while the session is still untouched by the action. For
    // SetRandomState{5} the entry therefore holds the old state, not 5.
    void beforeAction(const Session& session, const Step& action) override {
        entries.push_back({action, session.randomState()});
    }
    // Kept apart from `entries`: a failed action appears in both lists, first as announced and
    // later with its message.
    void actionFailed(const Session&, const Step&, const ActionError& error) override {
        failures.push_back(error.message());
    }
};

// Notes the name before throwing, so a test can see that the save reached the saver even though it
// failed.
class FailingSaver : public ImageSaver {
public:
    std::vector<std::string> names;
    void save(const StimulusImage&, const std::string& fileName) override {
        names.push_back(fileName);
        throw ActionError(ErrorKind::WriteError, "full");
    }
};

TEST(Session, TheObserverHearsOfEachActionBeforeItRunsAndOfNothingElse) {
    FailingSaver saver;
    // The saver is handed over by pointer and is declared first, so it outlives the session that
    // uses it.
    Session session(&saver);
    Log log;
    // Set before activation, so the log would show it if the start-up painting were reported.
    session.setObserver(&log);
    session.activate();  // the start-up pair is no action of the person's
    // The steps from here to the first real action draw no random numbers, so that action must be
    // logged with this value.
    const std::uint32_t started = session.randomState();
    session.setField(Field::Edit13, "8");
    session.selectType(StimulusType::CaptureJulesz);                                  // already selected
    // Values outside the enumerations are refused before the observer is told, so neither call
    // leaves an entry or a failure; the selections checked at the end show they changed nothing.
    EXPECT_THROW(session.selectOccluder(static_cast<OccluderShape>(2)), std::invalid_argument);
    EXPECT_THROW(session.selectType(static_cast<StimulusType>(-1)), std::invalid_argument);
    session.selectType(StimulusType::PhantomSparse);
    const std::uint32_t afterSparse = session.randomState();
    EXPECT_THROW(session.save(ImageSide::Right, "R.bmp"), ActionError);
    // Logged with the state it replaces, `afterSparse`; the press after it is the first to be
    // logged with 5.
    session.setRandomState(5);
    session.press(Press::DrawOccluder);

    // Four entries for all the calls above: the activation, the field set, the repeated selection
    // and the two refused values are absent.
    EXPECT_EQ(log.entries, (std::vector<Log::Entry>{{SelectType{StimulusType::PhantomSparse}, started},
                                                    {SaveImage{ImageSide::Right, "R.bmp"}, afterSparse},
                                                    {SetRandomState{5}, afterSparse},
                                                    {Press::DrawOccluder, 5}}));
    EXPECT_EQ(saver.names, std::vector<std::string>{"R.bmp"});
    EXPECT_EQ(session.stimulusType(), kPhantom);
    EXPECT_EQ(session.occluderShape(), kBand);
    EXPECT_EQ(log.failures, (std::vector<std::string>{"full"})) << "and of the save that failed, once it had";
}

// Setting a selection, unlike selecting it, paints nothing and draws
// nothing; the next press paints what the selection says.
TEST(Session, SettingASelectionOnlyChangesTheSelection) {
    // Two routes must lead to one result: setting the selection and then pressing draw-all, or
    // selecting the type and letting that redraw.
    Session session;
    Log log;
    session.setObserver(&log);
    session.activate();
    const Expected before = From(session);
    session.setStimulusType(kPhantom);
    session.setOccluderShape(kDiamond);
    // A refused value must also leave the selection made just above in place, which the checks
    // after it confirm.
    EXPECT_THROW(session.setStimulusType(static_cast<StimulusType>(3)), std::invalid_argument);
    EXPECT_THROW(session.setOccluderShape(static_cast<OccluderShape>(-1)), std::invalid_argument);
    EXPECT_TRUE(Matches(session, before));
    EXPECT_EQ(session.stimulusType(), kPhantom);
    EXPECT_EQ(session.occluderShape(), kDiamond);
    EXPECT_TRUE(log.entries.empty());

    // Has the same start-up pair and random state as `session` had before its press, so both
    // phantom paintings begin from the same point.
    Session selected;
    selected.activate();
    selected.selectType(kPhantom);  // paints the phantom pair from the start-up state
    session.press(Press::DrawAll);
    EXPECT_TRUE(Matches(session, From(selected)));
}

// A copy (or a session made from another's state) carries the fields, the
// selections, the pair and the random state, but not the observer or the
// saver: what is tried on a copy never reaches the original's record or files.
TEST(Session, ACopyIsASessionOfItsOwn) {
    // The original is given a saver, an observer and a non-default value for a field and both
    // selections, so anything wrongly shared or dropped shows up below.
    FailingSaver saver;
    Session original(&saver);
    Log log;
    original.setObserver(&log);
    original.activate();
    original.setField(Field::Edit13, "-9");
    original.selectType(kCapture);
    original.selectOccluder(kDiamond);
    original.press(Press::DrawOccluder);
    // Counted before the copies are made; the same count after the copy has acted proves that the
    // copy has no link to this log.
    const std::size_t heard = log.entries.size();

    Session copy = original;
    const Session fromState(original.state());
    // Copying a session and building one from state() must agree, so both are held to the same
    // checks.
    for (const Session* same : std::initializer_list<const Session*>{&copy, &fromState}) {
        EXPECT_EQ(same->state().fields, original.state().fields);
        EXPECT_EQ(same->stimulusType(), kCapture);
        EXPECT_EQ(same->occluderShape(), kDiamond);
        EXPECT_TRUE(same->activated());
        EXPECT_TRUE(Matches(*same, From(original)));
    }

    // Both calls are actions an observer would hear of, so a copied observer pointer would raise
    // the count.
    copy.press(Press::DrawAll);
    copy.setRandomState(1);
    // A session without a saver reports misuse as std::logic_error, not as an ActionError: the
    // save cannot work however often it is tried.
    EXPECT_THROW(copy.save(ImageSide::Left, "copy.bmp"), std::logic_error) << "no saver of its own";
    EXPECT_EQ(log.entries.size(), heard) << "the original's observer heard of the copy";
    EXPECT_TRUE(saver.names.empty());
    EXPECT_FALSE(Matches(original, From(copy))) << "the copy painted into the original";

    // The next action of a copy paints what the original's next one paints.
    Session twin = original;
    // Equal results here need the fields, the selections and the random state all to have been
    // carried over, as draw-all depends on each of them.
    original.press(Press::DrawAll);
    twin.press(Press::DrawAll);
    EXPECT_TRUE(Matches(twin, From(original)));
}

TEST(Session, SavesTheImageOfThatMomentThroughItsSaver) {
    class Keeping : public ImageSaver {
    public:
        std::vector<std::pair<std::string, StimulusImage>> saved;
        void save(const StimulusImage& image, const std::string& fileName) override {
            // Stores a copy of the image, since the session goes on painting its own pair after
            // the save returns.
            saved.emplace_back(fileName, image);
        }
    } saver;
    Session session(&saver);
    session.activate();
    // The spaces in the name must reach the saver unchanged; names are not trimmed.
    session.save(ImageSide::Left, " L .bmp");
    session.press(Press::DrawSparse);
    session.save(ImageSide::Right, "R");
    ASSERT_EQ(saver.saved.size(), 2u);
    EXPECT_EQ(saver.saved[0].first, " L .bmp");
    EXPECT_EQ(saver.saved[1].first, "R");
    EXPECT_TRUE(SamePixels(saver.saved[1].second, session.pair().right));
    // The left image has been repainted since it was saved, so a difference shows that the save
    // gave the pixels of that moment.
    EXPECT_FALSE(SamePixels(saver.saved[0].second, session.pair().left));

    Session unsaved;
    EXPECT_THROW(unsaved.save(ImageSide::Left, "x.bmp"), std::logic_error);

    // A saver of images only: a map's save is a failed action, as a front
    // end's run reports any other.
    session.drawRds();
    try {
        // Keeping overrides save alone, so this reaches the base class's saveMap, whose refusal
        // must arrive as an ActionError with its own kind and text.
        session.saveRdsMap(RdsMap::Luminance, ImageSide::Left, "l.pfm");
        ADD_FAILURE() << "saved";
    } catch (const ActionError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::CannotCreate);
        EXPECT_EQ(e.message(), "draw-rds's maps are not saved from here; l.pfm was not written");
    }
    EXPECT_EQ(saver.saved.size(), 2u);
}

// A call that runs out of memory half-way through rebuilding the pair
// changes nothing: the options, the pair, the fields and the random state
// stay as they were, the observer hears of nothing, and the session goes on.
struct OutOfMemoryRow {
    // Used as the test's name, so it has no spaces or punctuation.
    const char* what;
    int largeAllocations;  // how many succeed before the one that fails
    // The second argument is a state with 4096 images, made before the allowance is armed; rows
    // that set the option ignore it.
    std::function<void(Session&, const SessionState& large)> call;
};

class SessionOutOfMemory : public ::testing::TestWithParam<OutOfMemoryRow> {};

// Takes a session with some history, makes one call fail for lack of memory, and checks that the
// result is all or nothing. The same request must then succeed once memory is available.
TEST_P(SessionOutOfMemory, ChangesNothingAndTheSessionGoesOn) {
    const OutOfMemoryRow& row = GetParam();
    // Built while allocations are unlimited, so its own two large images do not use up the
    // allowance.
    Session large;
    large.setOption(Option::ImageSize, 4096);
    large.activate();

    Session session;
    Log log;
    session.setObserver(&log);
    session.activate();
    // A changed field and an extra painting make this state differ from the start-up one, so a
    // session that fell back to its defaults would be noticed.
    session.setField(Field::Edit13, "-9");
    session.press(Press::DrawJulesz);
    const SessionState before = session.state();
    const std::size_t heard = log.entries.size();

    // Armed just before the call and disarmed right after it, so the checks that follow can
    // allocate freely.
    g_largeAllocationsLeft = row.largeAllocations;
    EXPECT_THROW(row.call(session, large.state()), std::bad_alloc);
    g_largeAllocationsLeft = -1;

    // 300 is the default side. The option and both images are checked separately because a
    // half-done rebuild could leave them disagreeing.
    EXPECT_EQ(session.options().imageSize, 300);
    EXPECT_EQ(session.pair().left.side(), 300);
    EXPECT_EQ(session.pair().right.side(), 300);
    EXPECT_TRUE(Matches(session, Expected{before.pair, before.random}));
    EXPECT_EQ(session.state().fields, before.fields);
    EXPECT_EQ(log.entries.size(), heard) << "a record would replay an action that never ran";

    // It paints as a session that never met the failure, and takes the size
    // once there is room.
    Session untouched(before);
    session.press(Press::DrawJulesz);
    untouched.press(Press::DrawJulesz);
    EXPECT_TRUE(Matches(session, From(untouched)));
    // The request that had no room before now goes through, so the failure left nothing behind
    // that blocks it.
    session.setOption(Option::ImageSize, 4096);
    EXPECT_EQ(session.options().imageSize, 4096);
    EXPECT_EQ(session.pair().left.side(), 4096);
    EXPECT_EQ(session.pair().right.side(), 4096);
}

// With 0 allowed, the left image already fails. With 1, the left succeeds and the right fails,
// which is the half-way case where a careless rebuild would leave images of two sizes.
INSTANTIATE_TEST_SUITE_P(
    Rows, SessionOutOfMemory,
    ::testing::Values(
        OutOfMemoryRow{"ImageSizeWithNoRoomForTheLeftImage", 0,
                       [](Session& s, const SessionState&) { s.setOption(Option::ImageSize, 4096); }},
        OutOfMemoryRow{"ImageSizeWithRoomForOneImage", 1,
                       [](Session& s, const SessionState&) { s.setOption(Option::ImageSize, 4096); }},
        OutOfMemoryRow{"RestoreWithNoRoomForTheLeftImage", 0,
                       [](Session& s, const SessionState& large) { s.restore(large); }},
        OutOfMemoryRow{"RestoreWithRoomForOneImage", 1,
                       [](Session& s, const SessionState& large) { s.restore(large); }}),
    [](const auto& info) { return std::string(info.param.what); });

// draw-rds: the research random-dot pair, from the rds-… options alone.

// What PaintRds gives for these options on images of this side.
struct RdsExpected {
    StimulusPair pair;
    RdsTruth truth;
};
// The images must be created at the wanted side before PaintRds is called; the truth starts empty
// and is filled by the painter.
RdsExpected PaintedDirectly(const RdsParams& params, int side) {
    RdsExpected expected{{StimulusImage(side), StimulusImage(side)}, {}};
    PaintRds(params, expected.pair, expected.truth);
    return expected;
}

TEST(SessionRds, PaintsFromTheOptionsAloneAndLeavesFieldsSelectionsAndRandomState) {
    Session session;
    Log log;
    session.setObserver(&log);
    session.activate();
    session.setField(Field::Edit13, "abc");  // no field is read: a bad one changes nothing
    // Set, not selected: selecting would redraw from the fields and fail on the "abc" above.
    session.setStimulusType(kPhantom);
    session.setOccluderShape(kDiamond);
    session.setRandomState(77);
    session.setRdsOption(RdsOption::Dots, "lattice");
    session.setRdsOptionNumber(RdsOption::DotSize, 3);
    // A lattice needs a disparity of whole cells; with dots of size 3, a disparity of 6 is two
    // cells.
    session.setRdsOptionWhole(RdsOption::Disparity, 6);
    session.setRdsOptionWhole(RdsOption::Seed, UINT64_MAX);  // beyond what a double holds exactly
    const SessionState before = session.state();
    // The setup steps that count as actions are already logged; clearing them leaves the draw as
    // the one entry to check.
    log.entries.clear();

    session.drawRds();

    // Uses the options stored before the draw, so the comparison also fails if drawing altered
    // them first.
    const RdsExpected expected = PaintedDirectly(before.rds, 300);
    EXPECT_TRUE(SamePixels(session.pair().left, expected.pair.left));
    EXPECT_TRUE(SamePixels(session.pair().right, expected.pair.right));
    EXPECT_TRUE(SameMaps(*session.rdsTruth(), expected.truth));
    EXPECT_EQ(session.state().fields, before.fields);
    EXPECT_EQ(session.stimulusType(), kPhantom);
    EXPECT_EQ(session.occluderShape(), kDiamond);
    // The dots come from the rds-seed option, so the session's own random state is neither read
    // from nor advanced.
    EXPECT_EQ(session.randomState(), 77u);
    EXPECT_EQ(session.rdsParams().seed, UINT64_MAX);
    EXPECT_EQ(log.entries, (std::vector<Log::Entry>{{DrawRds{}, 77}}));
    EXPECT_TRUE(log.failures.empty());
}

// Setting an option: from text, a number or a whole number, one step whatever
// the form; a value not allowed is refused with the table's reason and
// changes nothing; the value an option has already is no step.
TEST(SessionRds, OptionsAreSetAsOneCanonicalStepAndRefusedWithTheReason) {
    Session session;
    Log log;
    session.setObserver(&log);
    session.setRdsOption(RdsOption::Density, "0.50");  // the default: nothing
    session.setRdsOptionNumber(RdsOption::Density, 0.5);
    // Logged as "0.25": the text is brought to one form, so the number 0.25 set next is recognised
    // as the same value and makes no step.
    session.setRdsOption(RdsOption::Density, "0.250");
    session.setRdsOptionNumber(RdsOption::Density, 0.25);  // the same value
    session.setRdsOptionNumber(RdsOption::Gamma, 2.2);
    session.setRdsOption(RdsOption::TargetSize, "40");
    // Returns to the default, yet is logged: a call counts as a step when it changes the current
    // value, here 40, not when it differs from the default.
    session.setRdsOption(RdsOption::TargetSize, "auto");
    // Fits in 64 unsigned bits but has more digits than a double holds, so the later text check
    // fails if the value passes through a double on the way.
    session.setRdsOptionWhole(RdsOption::Seed, 12345678901234567890ull);
    // An empty `why` means that the refusal alone is checked, not its text. The rows cover the
    // open lower bound of the density, named values given by number, a fraction for a whole
    // option, and 4294967296, which is one more than 32 unsigned bits hold.
    const struct {
        std::function<void()> call;
        std::string why;
    } refused[] = {
        {[&] { session.setRdsOption(RdsOption::Density, "2"); }, "rds-density is a number over 0 up to 1, not '2'"},
        {[&] { session.setRdsOptionNumber(RdsOption::Density, 0); }, ""},
        {[&] { session.setRdsOption(RdsOption::Dots, "grid"); }, "rds-dots is scattered or lattice, not 'grid'"},
        {[&] { session.setRdsOptionNumber(RdsOption::Dots, 1); }, ""},
        {[&] { session.setRdsOptionNumber(RdsOption::Frame, 1.5); }, ""},
        {[&] { session.setRdsOptionWhole(RdsOption::Frame, 4294967296ull); }, ""},
        {[&] { session.setRdsOptionWhole(RdsOption::Gamma, 5); }, ""},
    };
    const SessionState before = session.state();
    for (const auto& row : refused) {
        try {
            row.call();
            ADD_FAILURE() << "taken: " << row.why;
        } catch (const std::invalid_argument& e) {
            if (!row.why.empty()) {
                EXPECT_EQ(std::string(e.what()), row.why);
            }
        }
    }
    EXPECT_EQ(session.rdsParams(), before.rds);
    // Five entries for eight accepted calls, each with state 0: the session was not activated, and
    // setting options draws no random numbers.
    EXPECT_EQ(log.entries, (std::vector<Log::Entry>{{SetRdsValue{RdsOption::Density, "0.25"}, 0},
                                                    {SetRdsValue{RdsOption::Gamma, "2.2"}, 0},
                                                    {SetRdsValue{RdsOption::TargetSize, "40"}, 0},
                                                    {SetRdsValue{RdsOption::TargetSize, "auto"}, 0},
                                                    {SetRdsValue{RdsOption::Seed, "12345678901234567890"}, 0}}));
    EXPECT_EQ(session.rdsOptionText(RdsOption::Seed), "12345678901234567890");
    EXPECT_EQ(session.rdsOptionText(RdsOption::Gamma), "2.2");

    // Every option listed with its value, as the token would set it.
    const std::vector<OptionText> texts = OptionTexts(session);
    ASSERT_EQ(texts.size(), std::size_t{kOptionCount + kRdsOptionCount});
    // Each listed pair must form a token that parses and sets the value it came from, so a list of
    // options can be replayed as a script.
    for (const OptionText& text : texts) {
        const ParsedToken parsed = ParseToken(text.name + "=" + text.value);
        ASSERT_TRUE(parsed) << text.name << "=" << text.value;
        // A new session for each option, so one wrong value cannot hide or cause another's
        // failure.
        Session again(session.state());
        again.apply(*parsed.step);  // the value it has: nothing changes
        EXPECT_EQ(again.rdsParams(), session.rdsParams()) << text.name;
        EXPECT_EQ(again.options(), session.options()) << text.name;
    }
    // Fixes the position as well as the value: callers see the options in a stable order, with
    // rds-seed fifth.
    EXPECT_EQ(texts[4].name, "rds-seed");
    EXPECT_EQ(texts[4].value, "12345678901234567890");
}

// A refusal paints nothing and keeps the maps of the last pair, whatever
// `checks` says; its error names the option as a front end reads it.
struct RdsRefusalRow {
    const char* what;
    std::vector<std::string> tokens;
    // The option that the error names, which need not be one the tokens set.
    std::string_view option;
};

class SessionRdsRefusals : public ::testing::TestWithParam<RdsRefusalRow> {};

// Draws a valid pair first so there are maps to lose, then sets the row's options and requires the
// next draw to fail without touching anything.
TEST_P(SessionRdsRefusals, PaintNothingWhateverChecksSays) {
    for (const char* checks : {"checks=window", "checks=strict"}) {
        Session session;
        Log log;
        session.setObserver(&log);
        session.activate();
        session.drawRds();
        // Held as a shared pointer and compared as one below: the session must still hold the very
        // same maps, not an equal set made again.
        const std::shared_ptr<const RdsTruth> kept = session.rdsTruth();
        session.apply(*ParseToken(checks).step);
        // Each token is accepted by itself; it is their combination with the image size and each
        // other that drawRds refuses.
        for (const std::string& token : GetParam().tokens) session.apply(*ParseToken(token).step);
        const SessionState before = session.state();
        try {
            session.drawRds();
            ADD_FAILURE() << "drawn";
        } catch (const ActionError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::OutOfRange);
            // The name comes from fieldName() because field() is for the window's numbered fields
            // and stays empty for an rds option.
            EXPECT_EQ(e.fieldName(), GetParam().option);
            EXPECT_FALSE(e.field().has_value());
            EXPECT_TRUE(e.message().starts_with(std::string(GetParam().option) + ": ")) << e.message();
        }
        EXPECT_TRUE(Matches(session, Expected{before.pair, before.random})) << checks;
        EXPECT_EQ(session.rdsTruth(), kept) << "the maps are still the images'";
        EXPECT_EQ(log.failures.size(), 1u) << "told of the failure";
    }
}

// The images are 300 wide, so a target of 400 cannot fit. On a lattice, a disparity of 4 with dots
// of 3 is one and a third cells, and a pedestal of 1.5 with dots of 2 is three quarters. A
// background of 0.8 is refused under rds-contrast, the option that would push the light dots above
// one.
INSTANTIATE_TEST_SUITE_P(
    Rows, SessionRdsRefusals,
    ::testing::Values(RdsRefusalRow{"TargetLargerThanTheImage", {"rds-target-size=400"}, "rds-target-size"},
                      RdsRefusalRow{"TargetOffTheRight", {"rds-target-x=140"}, "rds-target-x"},
                      RdsRefusalRow{"TargetOffTheBottom", {"rds-target-y=-150", "rds-target=disc"}, "rds-target-y"},
                      RdsRefusalRow{"LatticeDisparityNotWholeCells",
                                    {"rds-dots=lattice", "rds-dot-size=3", "rds-disparity=4"},
                                    "rds-disparity"},
                      RdsRefusalRow{"LatticePedestalNotWholeCells",
                                    {"rds-dots=lattice", "rds-dot-size=2", "rds-disparity=2",
                                     "rds-background-disparity=1.5"},
                                    "rds-background-disparity"},
                      RdsRefusalRow{"LightDotsAboveOne", {"rds-background=0.8"}, "rds-contrast"}),
    [](const auto& info) { return std::string(info.param.what); });

// The maps are the images' while draw-rds's pair is what they hold: any other
// painter, a new size or a state whose images are another painter's makes
// them unavailable; what leaves the images alone keeps them.
struct RdsKeptRow {
    const char* what;
    std::function<void(Session&)> then;
    // Whether the maps must still be available after `then` has run.
    bool kept;
};

class SessionRdsOutputs : public ::testing::TestWithParam<RdsKeptRow> {};

// Draws a pair, runs the row's call and then follows one of two paths: maps that are kept must be
// equal and savable, and maps that are gone must be refused in the same way by reading and by
// saving.
TEST_P(SessionRdsOutputs, AreTheImagesOwnOnly) {
    class Keeping : public ImageSaver {
    public:
        void save(const StimulusImage&, const std::string&) override {}
        void saveMap(std::span<const float> values, int side, const std::string&) override {
            // Copied because a span only views the caller's values and does not keep them alive
            // after the call.
            saved.assign(values.begin(), values.end());
            savedSide = side;
        }
        std::vector<float> saved;
        int savedSide = 0;
    } saver;
    Session session(&saver);
    session.activate();
    // A seed other than the default, so maps remade from default options would not match.
    session.setRdsOption(RdsOption::Seed, "9");
    session.drawRds();
    const std::shared_ptr<const RdsTruth> painted = session.rdsTruth();
    GetParam().then(session);
    EXPECT_EQ(session.rdsPainted(), GetParam().kept);
    if (GetParam().kept) {
        EXPECT_TRUE(SameMaps(*session.rdsTruth(), *painted));
        session.saveRdsMap(RdsMap::Disparity, ImageSide::Right, "d.pfm");
        EXPECT_EQ(saver.savedSide, painted->side);
        // Compared byte for byte at 4 bytes a float, so the saver must get the right eye's
        // disparities exactly, with no rounding or conversion.
        EXPECT_EQ(std::memcmp(saver.saved.data(), painted->disparityRight.data(), saver.saved.size() * 4), 0);
        return;
    }
    // Taken after the row's call, to show that a refused read or save does not repaint the images.
    const SessionState before = session.state();
    // Both ways to the maps go through the same checks, so they cannot drift apart in error kind
    // or text.
    for (const auto& read : std::initializer_list<std::function<void()>>{
             [&] { (void)session.rdsTruth(); },
             [&] { session.saveRdsMap(RdsMap::Luminance, ImageSide::Left, "l.pfm"); }}) {
        try {
            read();
            ADD_FAILURE() << "read";
        } catch (const RdsNotPaintedError& e) {
            EXPECT_EQ(e.message(), "the images were not painted by draw-rds");
            EXPECT_EQ(e.kind(), ErrorKind::NotPainted);
            EXPECT_EQ(ErrorKindName(e.kind()), "not-painted");
        }
    }
    EXPECT_TRUE(saver.saved.empty());
    EXPECT_TRUE(Matches(session, Expected{before.pair, before.random}));
}

// Holds a start-up Julesz pair, so its images have no maps; returned by value, it outlives the
// session that painted it.
SessionState AnotherPaintersState() {
    Session other;
    other.activate();
    return other.state();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SessionRdsOutputs,
    ::testing::Values(
        RdsKeptRow{"DrawJulesz", [](Session& s) { s.press(Press::DrawJulesz); }, false},
        RdsKeptRow{"DrawSparse", [](Session& s) { s.press(Press::DrawSparse); }, false},
        RdsKeptRow{"DrawOccluder", [](Session& s) { s.press(Press::DrawOccluder); }, false},
        RdsKeptRow{"DrawAll", [](Session& s) { s.press(Press::DrawAll); }, false},
        RdsKeptRow{"ASelectionThatMoves", [](Session& s) { s.selectType(kPhantom); }, false},
        RdsKeptRow{"ANewImageSize", [](Session& s) { s.setOption(Option::ImageSize, 64); }, false},
        RdsKeptRow{"RestoringAnotherPaintersState", [](Session& s) { s.restore(AnotherPaintersState()); }, false},
        RdsKeptRow{"MovingInAnotherPaintersState", [](Session& s) { s.restore(SessionState(AnotherPaintersState())); },
                   false},
        // A painter that fails before it paints leaves the images, so the
        // maps; one that fails half-way has painted over them.
        RdsKeptRow{"ADrawThatFailsBeforePainting",
                   [](Session& s) {
                       // Text that is not a number fails while the fields are being read, before a
                       // pixel changes. All three presses read this field.
                       s.setField(Field::Edit14, "x");
                       for (const Press press : {Press::DrawJulesz, Press::DrawSparse, Press::DrawAll})
                           EXPECT_THROW(s.press(press), ConversionError);
                   },
                   true},
        RdsKeptRow{"AnOccluderThatFailsBeforePainting",
                   [](Session& s) {
                       // The occluder reads other fields than the stereograms do, so it needs a
                       // bad field of its own.
                       s.setField(Field::Edit9, "x");
                       EXPECT_THROW(s.press(Press::DrawOccluder), ConversionError);
                   },
                   true},
        RdsKeptRow{"ASelectionThatMovesAndFailsBeforePainting",
                   [](Session& s) {
                       // The selection moves even though its redraw fails, but the images stay
                       // those of draw-rds, and so do the maps.
                       s.setField(Field::Edit12, "x");
                       EXPECT_THROW(s.selectType(kPhantom), ConversionError);
                       EXPECT_THROW(s.selectOccluder(OccluderShape::Diamond), ConversionError);
                   },
                   true},
        RdsKeptRow{"ADrawThatFailsHalfWay",
                   [](Session& s) {
                       // Unlike "x", the text "0" converts, so the painter starts work and fails
                       // later with an ActionError, once the images are no longer those of
                       // draw-rds.
                       s.setField(Field::Edit14, "0");
                       EXPECT_THROW(s.press(Press::DrawJulesz), ActionError);
                   },
                   false},
        RdsKeptRow{"ASelectionThatStays", [](Session& s) { s.selectType(s.stimulusType()); }, true},
        RdsKeptRow{"SettingASelection", [](Session& s) { s.setStimulusType(kPhantom); }, true},
        RdsKeptRow{"AnotherOption", [](Session& s) { s.setOption(Option::Square, 1); }, true},
        RdsKeptRow{"TheSameImageSize", [](Session& s) { s.setOption(Option::ImageSize, 300); }, true},
        RdsKeptRow{"AnRdsOptionForTheNextPair", [](Session& s) { s.setRdsOption(RdsOption::Seed, "10"); }, true},
        RdsKeptRow{"AFieldAndTheRandomState",
                   [](Session& s) {
                       s.setField(Field::Edit13, "9");
                       s.setRandomState(3);
                   },
                   true},
        RdsKeptRow{"RestoringItsOwnState", [](Session& s) { s.restore(SessionState(s.state())); }, true},
        RdsKeptRow{"AStateWithoutItsMapsRemakesThem",
                   [](Session& s) {
                       SessionState bare = s.state();
                       // Drops the maps but leaves the record of the options that painted the
                       // pair; reading the maps later must paint them again from that record and
                       // match the first ones.
                       bare.rdsTruth.reset();
                       s.restore(bare);
                   },
                   true}),
    [](const auto& info) { return std::string(info.param.what); });

// Compares three holders of one pair: the original, a copy and a session made from its state.
// Repainting the original must not reach the others, and the others must go on alike.
TEST(SessionRds, ACopyKeepsThePairAndItsMapsAndPaintsAsTheOriginal) {
    Session original;
    original.activate();
    original.setRdsOption(RdsOption::Correlation, "-1");
    original.setRdsOption(RdsOption::Polarity, "black");
    original.drawRds();
    const Session copy = original;
    Session fromState(original.state());
    // Asks a temporary copy, so `copy` itself stays const and as it was taken.
    EXPECT_TRUE(SameMaps(*Session(copy).rdsTruth(), *original.rdsTruth()));
    EXPECT_TRUE(Matches(copy, From(original)));
    original.press(Press::DrawJulesz);
    EXPECT_TRUE(SameMaps(*fromState.rdsTruth(), *Session(copy).rdsTruth())) << "the original's painter reached the copy";
    // The same change is made on both sides, so the next pairs must agree if all the other options
    // were carried over.
    fromState.setRdsOption(RdsOption::Frame, "1");
    fromState.drawRds();
    Session next(copy);
    next.setRdsOption(RdsOption::Frame, "1");
    next.drawRds();
    EXPECT_TRUE(Matches(next, From(fromState)));
    EXPECT_TRUE(SameMaps(*next.rdsTruth(), *fromState.rdsTruth()));
}

// A state put together by hand whose options could not have painted its
// images has no maps, rather than maps of some other pair.
TEST(SessionRds, AStateWhoseOptionsPaintNoPairOfItsSizeHasNoMaps) {
    Session painted;
    // Works without activate(): draw-rds does not need the start-up pair.
    painted.drawRds();
    SessionState state = painted.state();
    state.rdsTruth.reset();
    // Both changes are needed: with the automatic size switched off, the size of 1000 applies, and
    // it cannot fit an image of 300. Remaking the maps then fails, and that is reported as images
    // not painted by draw-rds.
    state.rdsPainted->targetSizeAuto = false;
    state.rdsPainted->targetSize = 1000;
    Session session(state);
    EXPECT_THROW((void)session.rdsTruth(), RdsNotPaintedError);
}

// No room for the maps: nothing is painted, told or forgotten.
TEST(SessionRds, AFailingAllocationChangesNothing) {
    // Each round lets one more large allocation through, so the failure falls on the first,
    // second, third and fourth in turn, and none of these points may leave a trace.
    for (int allowed = 0; allowed < 4; ++allowed) {
        Session session;
        Log log;
        session.setObserver(&log);
        // Needed for the counter to see the maps: at the default side of 300, a map is 360,000
        // bytes, below the one MiB limit.
        session.setOption(Option::ImageSize, 1024);  // maps of 4 MiB each
        session.drawRds();
        const std::shared_ptr<const RdsTruth> kept = session.rdsTruth();
        // Makes the pair that fails differ from the kept one, so a partly finished painting would
        // show in the comparison.
        session.setRdsOption(RdsOption::Seed, "1");
        const SessionState before = session.state();
        // Counted after the option steps and the first draw; the failed draw must add nothing,
        // since a replayed record would otherwise contain a draw that did not happen.
        const std::size_t heard = log.entries.size();
        g_largeAllocationsLeft = allowed;
        EXPECT_THROW(session.drawRds(), std::bad_alloc);
        g_largeAllocationsLeft = -1;
        EXPECT_TRUE(Matches(session, Expected{before.pair, before.random})) << allowed;
        EXPECT_EQ(session.rdsTruth(), kept);
        EXPECT_EQ(log.entries.size(), heard);

        // Remaking a restored state's maps without room fails the same way.
        SessionState bare = session.state();
        bare.rdsTruth.reset();
        // Built before arming, so the failure comes from remaking the maps and not from copying
        // the images.
        Session restored(bare);
        g_largeAllocationsLeft = allowed;
        EXPECT_THROW((void)restored.rdsTruth(), std::bad_alloc);
        g_largeAllocationsLeft = -1;
        // A failed attempt can be repeated. The maps match the kept ones although rds-seed is now
        // 1, because they are remade from the options that painted the images, not from those set
        // for the next pair.
        EXPECT_TRUE(SameMaps(*restored.rdsTruth(), *kept));
    }
}

}  // namespace
}  // namespace stereopair
