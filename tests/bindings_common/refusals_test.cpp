/*
 * Holds the table of refusal messages against a written list of cases, in both directions. Each
 * case pairs a refusal and its fill-in words with the kind and the complete text expected; the
 * first test passes these to Refuse and inspects the Refused it throws. The second test starts
 * from kRefusalTable instead and looks each row up among the cases, so a row added without a case
 * fails. The cases are constant and neither test changes anything, so the order of the tests does
 * not matter.
 */
#include <gtest/gtest.h>

#include <string>

#include "bindings/common/refusals.h"
#include "stimulus/options.h"

namespace stereopair::bindings {
namespace {

// The first two members go into Refuse, the last two are what must come out. The rows fill them by
// position, so the members' order is part of the table's layout.
struct Case {
    // Also the key for the coverage check below. It need not be unique: UnknownToken has two
    // cases, one with position 2, which adds "(token 2)" to the text, and one without a position,
    // which leaves it out.
    Refusal refusal;
    // A row names just the words its message uses; the rest keep their defaults. Designated
    // initializers must follow the declaration order of RefusalDetails, or the row does not
    // compile.
    RefusalDetails details;
    // Not an input: Refuse gets no kind from the test, so this checks the one that it attaches to
    // the refusal itself.
    RefusalKind kind;
    // An owned string, since some rows build it at start-up by calling the core's message
    // functions.
    std::string message;
};

// The kind can be all that separates two refusals a reader sees: WrongType and WrongForm both read
// "X must be Y, not Z", but the first is a wrong type and the second a wrong value.
constexpr auto kType = RefusalKind::WrongType;
constexpr auto kValue = RefusalKind::WrongValue;

// Every row of the table, once, with the words each binding fills in; the
// core's own messages are the core's to test, so only their wiring is here.
const Case kCases[] = {
    {Refusal::WrongType, {.what = "a field's text", .expected = "a str", .actual = "float"}, kType,
     "a field's text must be a str, not float"},
    {Refusal::WrongForm, {.what = "a field number", .expected = "one number", .actual = "2"}, kValue,
     "a field number must be one number, not 2"},
    {Refusal::NotReal, {.what = "an item"}, kValue, "an item must be a real number"},
    {Refusal::FieldKeyType, {.expected = "a name (char) or a number from 1 to 14", .actual = "a cell"}, kType,
     "a field is a name (char) or a number from 1 to 14, not a cell"},
    {Refusal::UnknownFieldName, {.value = "'Disparity'"}, kValue, UnknownFieldNameMessage("'Disparity'")},
    {Refusal::FieldNumberOutOfRange, {.value = "15"}, kValue, FieldNumberOutOfRangeMessage("15")},
    {Refusal::FieldGivenTwice, {.value = "13", .second = "'disparity'", .field = Field::Edit13}, kValue,
     FieldGivenTwiceMessage(Field::Edit13, "13", "'disparity'")},
    {Refusal::ItemOutOfRange, {.value = "2", .group = &kOccluderGroup}, kValue,
     "item 2 of \"occluder\" is not 0 to 1"},
    {Refusal::RandomStateOutOfRange, {.value = "-1"}, kValue, "the random state must be 0 to 4294967295, not -1"},
    {Refusal::FieldValueNotWhole, {.value = "3.5"}, kValue,
     "a number as a field's text must be a whole number from -2147483648 to 2147483647, not 3.5"},
    {Refusal::CallArguments, {.what = "setField", .expected = "a field and its text", .actual = "1 argument"}, kType,
     "setField takes a field and its text, not 1 argument"},
    {Refusal::RunTakesTokens, {.expected = "a list of tokens", .actual = "a number", .help = "run(['draw-all'])"},
     kType, "run takes a list of tokens, not a number; write run(['draw-all'])"},
    {Refusal::UnknownToken, {.value = "'x'", .help = "help stereopair.Session lists the tokens", .position = 2},
     kValue, "cannot use the token 'x' (token 2); help stereopair.Session lists the tokens"},
    {Refusal::UnknownToken, {.value = "'x'", .help = "help(stereopair.Session.run) lists the tokens"}, kValue,
     "cannot use the token 'x'; help(stereopair.Session.run) lists the tokens"},
    {Refusal::NulInFileName, {}, kValue, "a file name must not hold a NUL character"},
    {Refusal::LoneSurrogate, {.value = "d800", .position = 3}, kValue,
     "a text cannot hold the lone surrogate \\ud800 at 3 (UTF-8 has no form for it)"},
    {Refusal::SessionDeleted, {.what = "stereopair.Session"}, kType, "this stereopair.Session has been deleted"},
    {Refusal::NotASession, {.what = "stereopair.Session"}, kType, "this is not a live stereopair.Session"},
    {Refusal::UnknownOptionName, {.value = "'Square'"}, kValue, UnknownOptionNameMessage("'Square'")},
    {Refusal::OptionValueNotAllowed, {.what = "square", .expected = "marked or plain", .value = "'blue'"}, kValue,
     "square is marked or plain, not 'blue'"},
    {Refusal::NumberTooLarge, {.what = "pixels", .value = "2**64"}, kValue, "pixels must fit in 64 bits, not 2**64"},
    {Refusal::WrongSelf, {.what = "a stereopair.Session method", .expected = "a stereopair.Session", .actual = "int"},
     kType, "a stereopair.Session method needs a stereopair.Session, not int"},
    {Refusal::NeverMade, {.what = "stereopair.Session", .help = "use stereopair.Session()"}, kType,
     "this stereopair.Session was never made: use stereopair.Session()"},
    {Refusal::MadeAlready, {.what = "stereopair.Session", .help = "copy it"}, kType,
     "this stereopair.Session is made already; copy it"},
    {Refusal::NoAttributes, {.what = "stereopair.Session"}, kType,
     "this stereopair.Session has no __dict__ for the state's attributes"},
    {Refusal::StateFormat, {.what = "a stereopair.Session state", .expected = "1", .value = "2"}, kValue,
     "a stereopair.Session state of format 2 is not one this module reads (it reads format 1)"},
    {Refusal::StateEntryMissing, {.what = "a state", .value = "left"}, kValue, "a state has no \"left\""},
    {Refusal::StateEntryUnknown, {.what = "a state", .value = "'extra'"}, kValue,
     "a state has an unknown entry 'extra'"},
    {Refusal::StateChanged, {.what = "a state", .value = "a state[\"left\"]"}, kValue,
     "a state changed while it was read (a state[\"left\"])"},
    {Refusal::StateImageBytes, {.what = "left", .expected = "768", .actual = "10"}, kValue,
     "left must hold 768 bytes, not 10"},
    {Refusal::StateUnreadable, {.what = "stereopair.Session", .value = "it ends early"}, kValue,
     "the bytes are not a saved stereopair.Session state: it ends early"},
    {Refusal::TargetType, {.what = "the target", .expected = "a Uint8ClampedArray or a Uint8Array"}, kType,
     "the target must be a Uint8ClampedArray or a Uint8Array"},
    {Refusal::TargetLength, {.what = "the target", .expected = "16384", .actual = "16385"}, kValue,
     "the target holds 16385 bytes, the image 16384"},
    {Refusal::NoArguments, {.what = "stereopair.Session()"}, kType, "stereopair.Session() takes no arguments"},
};

// Example: WrongForm with "a field number", "one number" and "2" must arrive as "a field number
// must be one number, not 2". An exception of another type is not caught here; it ends the test
// and the remaining cases are not tried.
TEST(Refusals, EachRowGivesItsKindAndMessage) {
    for (const Case& c : kCases) {
        // All cases share the same assertion lines, so the trace is what tells which one failed.
        SCOPED_TRACE(c.message);
        try {
            Refuse(c.refusal, c.details);
            // Reached just when Refuse returns, which it must not do.
            ADD_FAILURE() << "nothing refused";
        } catch (const Refused& refused) {
            // Checked besides kind and text, because a front end may need the exact refusal and
            // the other two do not identify it by design.
            EXPECT_EQ(refused.refusal(), c.refusal);
            EXPECT_EQ(refused.kind(), c.kind);
            EXPECT_EQ(refused.message(), c.message);
            // what() must carry the same text as message(), for callers that know the exception
            // just as a std::exception. The comparison is of characters, not of pointers.
            EXPECT_STREQ(refused.what(), c.message.c_str());
        }
    }
}

// Position and enum value must agree, so that a refusal converted to a number finds its own row.
TEST(Refusals, TheTableHasOneRowPerRefusalInOrderAndEveryRowIsTested) {
    for (std::size_t i = 0; i < kRefusalTable.size(); ++i) {
        // This also rules out duplicates among the rows: two rows with enum value 3 cannot both
        // stand at index 3.
        EXPECT_EQ(static_cast<std::size_t>(kRefusalTable[i].refusal), i);
        bool tested = false;
        // One matching case is enough; once true, the flag stays true for the rest of the search.
        for (const Case& c : kCases) tested = tested || c.refusal == kRefusalTable[i].refusal;
        // EXPECT rather than ASSERT, so one run lists all untested rows.
        EXPECT_TRUE(tested) << "row " << i;
    }
}

}  // namespace
}  // namespace stereopair::bindings
