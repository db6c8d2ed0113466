/*
 * Drives BindingSession, through which a front end changes a Session, and the functions that turn
 * exceptions into kinds and texts. Changes go in as callables given to act or as checked tokens
 * given to run; a failing one comes out as ActionError and leaves its kind, field and message in
 * lastError. Results are compared with a plain Session or with a state taken earlier, and saves
 * land wherever the saver handed to the constructor puts them. The last tests need no session:
 * they feed exceptions to DescribeFailure and kind names to CamelCaseName.
 */
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bindings/common/action_errors.h"
#include "bindings/common/refusals.h"
#include "bindings/common/session.h"
#include "bindings/common/tokens.h"
#include "session/script.h"
#include "support/temp_folder.h"

namespace stereopair::bindings {
namespace {

TEST(BindingSession, StartsAsTheWindowAndKeepsTheLastFailedAction) {
    BindingSession s(MakeFileSaver());
    Session window;
    // The plain Session is activated by hand, while s gets no such call: its constructor alone
    // must bring it to the same start-up picture.
    window.activate();
    EXPECT_EQ(s.session().pair().left, window.pair().left);
    EXPECT_FALSE(s.lastError());

    // Storing text that is no number succeeds; the failure comes when a press reads the field.
    s.act([](Session& session) { session.setField(Field::Edit14, "abc"); });
    EXPECT_THROW(s.act([](Session& session) { session.press(Press::DrawJulesz); }), ActionError);
    ASSERT_TRUE(s.lastError());
    EXPECT_EQ(s.lastError()->kind, "not-a-number");
    // The field is reported by its token name, not as Edit14.
    EXPECT_EQ(s.lastError()->field, "dot-size");
    // The expected text is built from the core's own message, so a change of wording there does
    // not break this test.
    EXPECT_EQ(s.lastError()->message, ErrorBoxText(ConversionError("abc").message()));

    // A later success leaves it; a later failure of another kind replaces it.
    s.act([](Session& session) { session.press(Press::DrawOccluder); });
    // Edit14 still holds "abc" here, yet drawing the occluder succeeded, and that success did not
    // clear the error.
    EXPECT_EQ(s.lastError()->kind, "not-a-number");
    // All three tokens are checked before the first runs. The last, state=5, is a marker: it would
    // leave a visible trace if run went on past the failure.
    const std::vector<Step> steps = {CheckToken("dot-size=0", "", 1, ""), CheckToken("draw-julesz", "", 2, ""),
                                     CheckToken("state=5", "", 3, "")};
    EXPECT_THROW(s.run(steps), ActionError);
    EXPECT_EQ(s.lastError()->kind, "division-by-zero");
    // Division by zero names no field, so the "dot-size" of the earlier failure must be gone: the
    // error is replaced whole, not merged.
    EXPECT_EQ(s.lastError()->field, "");
    EXPECT_NE(s.session().randomState(), 5u) << "the steps after the failure do not run";
}

TEST(BindingSession, SavesThroughItsSaver) {
    testing::TempFolder folder;
    const std::string name = (folder.path() / "left.bmp").string();
    BindingSession files(MakeFileSaver());
    files.act([&](Session& s) { s.save(ImageSide::Left, name); });
    EXPECT_TRUE(std::filesystem::exists(name));

    auto memory = std::make_unique<MemorySaver>();
    // Taken before the move below. Moving the unique_ptr hands over ownership but leaves the
    // object where it is, so the reference holds as long as page lives.
    MemorySaver& saves = *memory;
    BindingSession page(std::move(memory));
    page.act([&](Session& s) { s.save(ImageSide::Right, "a.bmp"); });
    page.act([&](Session& s) { s.save(ImageSide::Right, "b.bmp"); });
    page.act([&](Session& s) { s.save(ImageSide::Left, "a.bmp"); });
    // ASSERT, because the lines below index both entries.
    ASSERT_EQ(saves.saves().size(), 2u) << "only the latest save under a name is kept";
    EXPECT_EQ(saves.saves()[0].name, "b.bmp");
    // The second a.bmp drops the first and goes to the end, which leaves b.bmp, a.bmp.
    EXPECT_EQ(saves.saves()[1].name, "a.bmp");
    // The first a.bmp was the right image and the second the left, so equality with the left file
    // also shows that the old bytes were replaced.
    EXPECT_EQ(saves.saves()[1].bytes, testing::FileContent(name)) << "the file's bytes, kept in memory";

    // An empty name fails in memory as on a file system, and keeps nothing.
    const auto emptyName = [](BindingSession& s) {
        try {
            s.act([](Session& session) { session.save(ImageSide::Left, ""); });
        } catch (const ActionError& e) {
            return std::pair(e.kind(), e.message());
        }
        // Reached if the save did not fail; this pair cannot equal the expected CannotCreate. The
        // explicit std::string keeps the lambda's two return types the same.
        return std::pair(ErrorKind::WriteError, std::string("saved"));
    };
    // The text comes from the file saver at run time instead of being spelled out; the kind is
    // fixed here.
    EXPECT_EQ(emptyName(page), std::pair(ErrorKind::CannotCreate, emptyName(files).second));
    EXPECT_EQ(saves.saves().size(), 2u);
}

TEST(BindingSession, EveryChangeGoesThroughTheOneCallPathAndResetOrRestoreKeepsTheLastError) {
    BindingSession s(std::make_unique<MemorySaver>());
    // A copy, taken before the first change, to measure the reset against.
    const SessionState start = s.session().state();
    // "0" does convert to a number, so the press fails at the division and not at the conversion.
    s.act([](Session& session) { session.setField(Field::Edit14, "0"); });
    EXPECT_THROW(s.act([](Session& session) { session.press(Press::DrawJulesz); }), ActionError);
    ASSERT_TRUE(s.lastError());

    s.reset();
    EXPECT_EQ(s.session().state().fields, start.fields);
    EXPECT_EQ(s.session().pair().left, start.pair.left) << "the start-up pair painted again";
    EXPECT_EQ(s.session().randomState(), start.random.value);
    EXPECT_EQ(s.lastError()->kind, "division-by-zero") << "a session's failures are its own to keep";

    BindingSession copy(std::make_unique<MemorySaver>());
    // At this point s still holds its division error, so the next check shows that restore does
    // not carry it over.
    copy.restore(s.session().state());
    EXPECT_FALSE(copy.lastError()) << "a copy starts with none";
    // Equal although just one of the two has a last error: the saved state does not include it.
    EXPECT_EQ(copy.saveState(), s.saveState());
}

TEST(Failures, EachIsSortedOnceForEveryFrontEnd) {
    struct Case {
        std::exception_ptr thrown;
        // Empty means DescribeFailure must decline the exception and leave it to the front end;
        // the message is then not compared.
        std::optional<Failure::Kind> kind;
        std::string message;
    };
    const auto refused = [](Refusal r) {
        try {
            // Refuse is called for real and its exception captured, so the test does not depend on
            // how a Refused is constructed.
            Refuse(r, {.what = "x", .expected = "a str", .actual = "int"});
        } catch (...) {
            return std::current_exception();
        }
        return std::exception_ptr();
    };
    // The last two rows must be declined: a plain runtime_error, and an int, which is no
    // std::exception at all. An invalid_argument, in contrast, counts as a wrong value and keeps
    // its text unchanged.
    const Case cases[] = {
        {refused(Refusal::WrongType), Failure::Kind::WrongType, "x must be a str, not int"},
        {refused(Refusal::WrongForm), Failure::Kind::WrongValue, "x must be a str, not int"},
        {std::make_exception_ptr(ActionError(ErrorKind::DivisionByZero, "0 で除算しました")), Failure::Kind::Action,
         ErrorBoxText("0 で除算しました")},
        {std::make_exception_ptr(std::invalid_argument("the viewing distance must be positive")),
         Failure::Kind::WrongValue, "the viewing distance must be positive"},
        {std::make_exception_ptr(std::bad_alloc()), Failure::Kind::OutOfMemory, "out of memory"},
        {std::make_exception_ptr(std::runtime_error("a front end's own")), std::nullopt, ""},
        {std::make_exception_ptr(7), std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const auto failure = DescribeFailure(c.thrown);
        // Stops the test on a mismatch, so past the next line both optionals hold a value and can
        // be dereferenced.
        ASSERT_EQ(failure.has_value(), c.kind.has_value());
        if (!failure) continue;
        EXPECT_EQ(failure->kind, *c.kind);
        EXPECT_EQ(failure->message, c.message);
    }
    // A ConversionError passed directly, without a session around it, must still be sorted as an
    // action and keep its field.
    const auto action = DescribeFailure(std::make_exception_ptr(ConversionError("abc", Field::Edit14)));
    ASSERT_TRUE(action);
    EXPECT_EQ(action->action.kind, "not-a-number");
    EXPECT_EQ(action->action.field, "dot-size");
}

// The hyphens go and the letter after each becomes a capital: "not-a-number" gives "notANumber".
TEST(ActionErrors, KindsBecomeCamelCaseIdentifiers) {
    EXPECT_EQ(CamelCaseName(ErrorKindName(ErrorKind::NotANumber)), "notANumber");
    EXPECT_EQ(CamelCaseName(ErrorKindName(ErrorKind::DivisionByZero)), "divisionByZero");
    EXPECT_EQ(CamelCaseName(ErrorKindName(ErrorKind::CannotCreate)), "cannotCreate");
    EXPECT_EQ(CamelCaseName(ErrorKindName(ErrorKind::WriteError)), "writeError");
}

}  // namespace
}  // namespace stereopair::bindings
