#pragma once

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

}  // namespace stereopair::bindings
