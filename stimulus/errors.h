#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fields.h"

namespace stereopair {

// What kind of failure ended an action, for front ends that let a program
// tell them apart without reading the message.
enum class ErrorKind {
    NotANumber,      // a field's text is not an integer
    DivisionByZero,  // a dot size of 0
    CannotCreate,    // a file that cannot be opened, created or given room
    WriteError,      // a write that fell short
    OutOfRange,      // a value strict checks refuse, or an rds-… option draw-rds refuses
    NotPainted,      // draw-rds outputs asked for when the images are another painter's
};

// "not-a-number", "division-by-zero", "cannot-create", "write-error",
// "out-of-range" or "not-painted".
std::string_view ErrorKindName(ErrorKind kind);

// An error that ends a user action; message() is what the error box shows
// (UTF-8), before the box's closing full stop.
class ActionError : public std::runtime_error {
public:
    ActionError(ErrorKind kind, const std::string& message, std::optional<Field> field = std::nullopt)
        : std::runtime_error(message), message_(std::make_shared<const std::string>(message)), kind_(kind),
          field_(field), fieldName_(field ? FieldName(*field) : std::string_view()) {}
    // A refusal of a setting that is no field: `name` (an rds-… option's,
    // static text) is what fieldName() gives, and field() is empty.
    ActionError(ErrorKind kind, const std::string& message, std::string_view name)
        : std::runtime_error(message), message_(std::make_shared<const std::string>(message)), kind_(kind),
          fieldName_(name) {}

    // The whole message. what() ends at the first NUL, and a quoted field may
    // hold one. Shared so that copying the error cannot throw.
    const std::string& message() const noexcept { return *message_; }
    ErrorKind kind() const noexcept { return kind_; }
    // The field whose text is not a number or whose value is refused.
    std::optional<Field> field() const noexcept { return field_; }
    // The name of what was refused: the field's name when field() has one,
    // the option's ("rds-target-size") for a draw-rds refusal, else "".
    std::string_view fieldName() const noexcept { return fieldName_; }

private:
    std::shared_ptr<const std::string> message_;
    ErrorKind kind_;
    std::optional<Field> field_;
    std::string_view fieldName_;
};

// A text that is not an integer; the message quotes the whole text.
class ConversionError : public ActionError {
public:
    explicit ConversionError(std::string_view text, std::optional<Field> field = std::nullopt);
};

class DivisionByZeroError : public ActionError {
public:
    DivisionByZeroError();
};

// A field's value outside what strict checks allow: "disparity: 400 is
// outside -197 … 197", the range being what this field may hold given the
// others.
class OutOfRangeError : public ActionError {
public:
    OutOfRangeError(Field field, std::int64_t value, std::int64_t low, std::int64_t high);
};

// The text the error box shows for a message: a "." is appended unless the
// message ends in a character at or below "." (a multi-byte character counts
// as above it).
std::string ErrorBoxText(std::string_view message);

// A text made safe to print on one line of a terminal or a file: control
// characters and bytes that are not UTF-8 are written as escapes (\n, \r,
// \t, \xHH), and a text longer than `limit` bytes keeps
// its start and its end around a note of its whole length. Messages quote
// what a person typed or a script held, whatever that is.
std::string PrintableText(std::string_view text, std::size_t limit = 400);

}  // namespace stereopair
