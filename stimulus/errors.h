#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace stereopair {

// An error that ends a user action; what() is the message the error box shows
// (UTF-8), before the box's closing full stop.
class ActionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A field whose text is not an integer; the message quotes the whole text.
class ConversionError : public ActionError {
public:
    explicit ConversionError(std::string_view fieldText);
};

class DivisionByZeroError : public ActionError {
public:
    DivisionByZeroError();
};

// The text the error box shows for a message: a "." is appended unless the
// message ends in a character at or below "." (a multi-byte character counts
// as above it).
std::string ErrorBoxText(std::string_view message);

}  // namespace stereopair
