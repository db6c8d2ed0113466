#pragma once

#include <array>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "stimulus/fields.h"
#include "stimulus/selections.h"

namespace stereopair::bindings {

// A refused argument is of the wrong type, or of the right type with a value
// that cannot be used. Python raises TypeError or ValueError, JavaScript
// TypeError or RangeError; Octave raises both as stereopair:invalidArgument.
enum class RefusalKind { WrongType, WrongValue };

// Every argument a binding refuses, for every binding alike.
enum class Refusal {
    WrongType,              // {what} must be {expected}, not {actual}
    WrongForm,              // the same words, for a value of the right type but the wrong shape
    NotReal,                // {what} must be a real number
    FieldKeyType,           // a field is {expected}, not {actual}
    UnknownFieldName,       // the core's message, quoting {value}
    FieldNumberOutOfRange,  // the core's message, quoting {value}
    FieldGivenTwice,        // the core's message for {field}, keyed as {value} and as {second}
    ItemOutOfRange,         // the core's message for {group}, quoting {value}
    RandomStateOutOfRange,  // the core's message, quoting {value}
    FieldValueNotWhole,     // a number given as a field's value that is no 32-bit whole number
    CallArguments,          // {what} takes {expected}, not {actual}
    RunTakesTokens,         // run takes {expected}, not {actual}; write {help}
    UnknownToken,           // cannot use the token {value}[ (token {position})]; {help}
    NulInFileName,
    LoneSurrogate,          // a UTF-16 text holding a surrogate that UTF-8 cannot carry, at {position}
    SessionDeleted,         // this {what} has been deleted
    NotASession,            // this is not a live {what}
    UnknownOptionName,      // the core's message, quoting {value}
    OptionValueNotAllowed,  // {what} (the option) is {expected} (its values), not {value}
    NumberTooLarge,         // {what} must fit in 64 bits, not {value}
    WrongSelf,              // {what} (a method) needs {expected}, not {actual}
    NeverMade,              // this {what} was never made: {help}
    MadeAlready,            // this {what} is made already; {help}
    NoAttributes,           // this {what} has no __dict__ for the state's attributes
    StateFormat,            // {what} of format {value} is not one this module reads (it reads format {expected})
    StateEntryMissing,      // {what} has no "{value}"
    StateEntryUnknown,      // {what} has an unknown entry {value}
    StateChanged,           // {what} changed while it was read ({value})
    StateImageBytes,        // {what} must hold {expected} bytes, not {actual}
    StateUnreadable,        // the bytes are not a saved {what} state: {value}
    TargetType,             // {what} must be {expected}: an array the caller gives to be filled
    TargetLength,           // {what} holds {actual} bytes, the image {expected}
    NoArguments,            // {what} takes no arguments
};
inline constexpr std::size_t kRefusalCount = 33;

// What a refusal's message is made of; each uses the few it names. Values
// are written as the caller's language writes them (a repr, 'quoted',
// JSON), and so are type names.
struct RefusalDetails {
    std::string_view what = {};      // the argument's role ("a field's text", "token 2"), or the call or class
    std::string_view expected = {};  // what it must be ("a str", "a char row")
    std::string_view actual = {};    // what it is ("int", "a double", "a char array of 2 rows")
    std::string_view value = {};
    std::string_view second = {};    // FieldGivenTwice: the other key
    std::string_view help = {};      // where the token list is, or the call to write instead
    std::size_t position = 0;   // from 1; 0 when not said
    std::optional<Field> field = std::nullopt;
    const SelectionGroup* group = nullptr;
};

// An argument refused before anything changed.
class Refused : public std::exception {
public:
    Refused(Refusal refusal, std::string message);
    Refusal refusal() const noexcept { return refusal_; }
    RefusalKind kind() const noexcept;
    const std::string& message() const noexcept { return *message_; }
    const char* what() const noexcept override { return message_->c_str(); }

private:
    Refusal refusal_;
    std::shared_ptr<const std::string> message_;  // shared, so that copying cannot throw
};

struct RefusalRow {
    Refusal refusal;
    RefusalKind kind;
    std::string (*message)(const RefusalDetails&);
};

// The one table of refusals, in the enumeration's order.
extern const std::array<RefusalRow, kRefusalCount> kRefusalTable;

RefusalKind KindOf(Refusal refusal);
std::string RefusalMessage(Refusal refusal, const RefusalDetails& details);
[[noreturn]] void Refuse(Refusal refusal, const RefusalDetails& details);

}  // namespace stereopair::bindings
