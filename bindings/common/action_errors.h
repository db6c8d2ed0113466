#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "stimulus/errors.h"

namespace stereopair::bindings {

// A failed action as every binding reports it.
struct ErrorDescription {
    std::string message;     // the error box's text
    std::string_view kind;   // ErrorKindName: "not-a-number", ...
    std::string_view field;  // the name of the field whose text is not a number; "" for none
};

ErrorDescription Describe(const ActionError& error);

// A kind's name in lower camel case ("notANumber"), for identifiers made
// of words, such as Octave's error identifiers.
std::string CamelCaseName(std::string_view name);

// A call that failed, sorted as every front end sorts it before raising its
// own language's error: a refused argument of the wrong type or value (the
// core refusing a value, a viewing distance of 0 say, is a wrong value), an
// action that failed, or no memory left.
struct Failure {
    enum class Kind { WrongType, WrongValue, Action, OutOfMemory };
    Kind kind;
    std::string message;
    ErrorDescription action = {};  // for Action
};

// What `thrown` is as a Failure; nothing for what is no failure of the core
// or the layer (a front end's own exception), which the front end lets
// through as it is.
std::optional<Failure> DescribeFailure(const std::exception_ptr& thrown);

}  // namespace stereopair::bindings
