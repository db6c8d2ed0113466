#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace stereopair {

// An error that ends a user action; message() is what the error box shows
// (UTF-8), before the box's closing full stop.
class ActionError : public std::runtime_error {
public:
    explicit ActionError(const std::string& message)
        : std::runtime_error(message), message_(std::make_shared<const std::string>(message)) {}

    // The whole message. what() ends at the first NUL, and a quoted field may
    // hold one. Shared so that copying the error cannot throw.
    const std::string& message() const noexcept { return *message_; }

private:
    std::shared_ptr<const std::string> message_;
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
