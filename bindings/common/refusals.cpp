/*
 * Words and classifies the refusals that the bindings throw. A Refusal value is the index of its
 * row in kRefusalTable, which holds the kind and the function that builds the message from
 * RefusalDetails. Refuse builds the message first and then throws it in a Refused; code that
 * already has its wording constructs Refused directly and still gets its kind from the table.
 */
#include "refusals.h"

#include "stimulus/options.h"
#include "stimulus/random.h"

namespace stereopair::bindings {

namespace {

// Copies the parts into a string of its own, so the views need to live only until the call
// returns. Callers can therefore pass the temporary result of std::to_string among the parts.
std::string Join(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const std::string_view part : parts) text += part;
    return text;
}

// Shared by WrongType and WrongForm, which differ only in kind: what "a field's text", expected "a
// str" and actual "int" give "a field's text must be a str, not int" under either.
std::string MustBe(const RefusalDetails& d) { return Join({d.what, " must be ", d.expected, ", not ", d.actual}); }

std::string Takes(const RefusalDetails& d) { return Join({d.what, " takes ", d.expected, ", not ", d.actual}); }

}  // namespace

// Rows must stand in the order of the enumeration, since lookups go by index and never compare the
// refusal column. A new refusal needs its enumerator, its row at the same place and a higher
// kRefusalCount: a surplus row does not compile, but a missing one leaves a last row whose message
// pointer is null. The lambdas capture nothing, which is what lets them convert to plain function
// pointers.
const std::array<RefusalRow, kRefusalCount> kRefusalTable = {{
    {Refusal::WrongType, RefusalKind::WrongType, MustBe},
    {Refusal::WrongForm, RefusalKind::WrongValue, MustBe},
    {Refusal::NotReal, RefusalKind::WrongValue,
     [](const RefusalDetails& d) { return Join({d.what, " must be a real number"}); }},
    {Refusal::FieldKeyType, RefusalKind::WrongType,
     [](const RefusalDetails& d) { return Join({"a field is ", d.expected, ", not ", d.actual}); }},
    {Refusal::UnknownFieldName, RefusalKind::WrongValue,
     [](const RefusalDetails& d) { return UnknownFieldNameMessage(d.value); }},
    {Refusal::FieldNumberOutOfRange, RefusalKind::WrongValue,
     [](const RefusalDetails& d) { return FieldNumberOutOfRangeMessage(d.value); }},
    {Refusal::FieldGivenTwice, RefusalKind::WrongValue,
     [](const RefusalDetails& d) { return FieldGivenTwiceMessage(d.field.value_or(Field::Edit1), d.value, d.second); }},
    {Refusal::ItemOutOfRange, RefusalKind::WrongValue,
     [](const RefusalDetails& d) { return ItemOutOfRangeMessage(d.group ? *d.group : kTypeGroup, d.value); }},
    {Refusal::RandomStateOutOfRange, RefusalKind::WrongValue,
     [](const RefusalDetails& d) { return RandomStateOutOfRangeMessage(d.value); }},
    {Refusal::FieldValueNotWhole, RefusalKind::WrongValue,
     [](const RefusalDetails& d) {
         // The bounds are those of a signed 32-bit integer, spelled out as text, so they do not
         // follow a change in the field's type.
         return Join({"a number as a field's text must be a whole number from -2147483648 to 2147483647, not ",
                      d.value});
     }},
    {Refusal::CallArguments, RefusalKind::WrongType, Takes},
    {Refusal::RunTakesTokens, RefusalKind::WrongType,
     [](const RefusalDetails& d) { return Join({"run takes ", d.expected, ", not ", d.actual, "; write ", d.help}); }},
    {Refusal::UnknownToken, RefusalKind::WrongValue,
     [](const RefusalDetails& d) {
         // Position counts from 1, so 0 means not said and the bracket is left out; 3 gives "
         // (token 3)".
         const std::string at = d.position ? " (token " + std::to_string(d.position) + ")" : "";
         return Join({"cannot use the token ", d.value, at, "; ", d.help});
     }},
    {Refusal::NulInFileName, RefusalKind::WrongValue,
     [](const RefusalDetails&) { return std::string("a file name must not hold a NUL character"); }},
    {Refusal::LoneSurrogate, RefusalKind::WrongValue,
     [](const RefusalDetails& d) {
         return Join({"a text cannot hold the lone surrogate \\u", d.value, " at ", std::to_string(d.position),
                      " (UTF-8 has no form for it)"});
     }},
    {Refusal::SessionDeleted, RefusalKind::WrongType,
     [](const RefusalDetails& d) { return Join({"this ", d.what, " has been deleted"}); }},
    {Refusal::NotASession, RefusalKind::WrongType,
     [](const RefusalDetails& d) { return Join({"this is not a live ", d.what}); }},
    {Refusal::UnknownOptionName, RefusalKind::WrongValue,
     [](const RefusalDetails& d) { return UnknownOptionNameMessage(d.value); }},
    {Refusal::OptionValueNotAllowed, RefusalKind::WrongValue,
     [](const RefusalDetails& d) { return Join({d.what, " is ", d.expected, ", not ", d.value}); }},
    {Refusal::NumberTooLarge, RefusalKind::WrongValue,
     [](const RefusalDetails& d) { return Join({d.what, " must fit in 64 bits, not ", d.value}); }},
    {Refusal::WrongSelf, RefusalKind::WrongType,
     [](const RefusalDetails& d) { return Join({d.what, " needs ", d.expected, ", not ", d.actual}); }},
    {Refusal::NeverMade, RefusalKind::WrongType,
     [](const RefusalDetails& d) { return Join({"this ", d.what, " was never made: ", d.help}); }},
    {Refusal::MadeAlready, RefusalKind::WrongType,
     [](const RefusalDetails& d) { return Join({"this ", d.what, " is made already; ", d.help}); }},
    {Refusal::NoAttributes, RefusalKind::WrongType,
     [](const RefusalDetails& d) { return Join({"this ", d.what, " has no __dict__ for the state's attributes"}); }},
    {Refusal::StateFormat, RefusalKind::WrongValue,
     [](const RefusalDetails& d) {
         // With what "the state", value "3" and expected "2" this reads "the state of format 3 is
         // not one this module reads (it reads format 2)".
         return Join({d.what, " of format ", d.value, " is not one this module reads (it reads format ", d.expected,
                      ")"});
     }},
    {Refusal::StateEntryMissing, RefusalKind::WrongValue,
     [](const RefusalDetails& d) { return Join({d.what, " has no \"", d.value, "\""}); }},
    {Refusal::StateEntryUnknown, RefusalKind::WrongValue,
     [](const RefusalDetails& d) { return Join({d.what, " has an unknown entry ", d.value}); }},
    {Refusal::StateChanged, RefusalKind::WrongValue,
     [](const RefusalDetails& d) { return Join({d.what, " changed while it was read (", d.value, ")"}); }},
    {Refusal::StateImageBytes, RefusalKind::WrongValue,
     [](const RefusalDetails& d) { return Join({d.what, " must hold ", d.expected, " bytes, not ", d.actual}); }},
    {Refusal::StateUnreadable, RefusalKind::WrongValue,
     [](const RefusalDetails& d) { return Join({"the bytes are not a saved ", d.what, " state: ", d.value}); }},
    {Refusal::TargetType, RefusalKind::WrongType,
     [](const RefusalDetails& d) { return Join({d.what, " must be ", d.expected}); }},
    {Refusal::TargetLength, RefusalKind::WrongValue,
     [](const RefusalDetails& d) { return Join({d.what, " holds ", d.actual, " bytes, the image ", d.expected}); }},
    {Refusal::NoArguments, RefusalKind::WrongType,
     [](const RefusalDetails& d) { return Join({d.what, " takes no arguments"}); }},
}};

// The one allocation for the shared text happens here, so running out of memory shows as
// std::bad_alloc before a Refused exists. Moving from a Refused leaves its pointer null, and
// message() and what() dereference it unchecked.
Refused::Refused(Refusal refusal, std::string message)
    : refusal_(refusal), message_(std::make_shared<const std::string>(std::move(message))) {}

RefusalKind Refused::kind() const noexcept { return KindOf(refusal_); }

// The index is not checked, so the argument must be a real enumerator.
RefusalKind KindOf(Refusal refusal) { return kRefusalTable[static_cast<std::size_t>(refusal)].kind; }

std::string RefusalMessage(Refusal refusal, const RefusalDetails& details) {
    return kRefusalTable[static_cast<std::size_t>(refusal)].message(details);
}

// The message is complete before the throw and owned by the exception, so the details may view the
// caller's locals, which are gone once the stack unwinds.
void Refuse(Refusal refusal, const RefusalDetails& details) {
    throw Refused(refusal, RefusalMessage(refusal, details));
}

}  // namespace stereopair::bindings
