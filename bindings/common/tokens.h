#pragma once

#include <cstddef>
#include <string_view>

#include "session/session.h"

namespace stereopair::bindings {

// A run checks every token before any runs. This reads one: the step it
// names, or a refusal quoting `shown` (the token as the caller's language
// writes it), with its place from 1 when `position` is not 0, and `help`
// saying where the tokens are listed. A save whose file name holds a NUL is
// refused here too.
Step CheckToken(std::string_view token, std::string_view shown, std::size_t position, std::string_view help);

}  // namespace stereopair::bindings
