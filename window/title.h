#pragma once

#include <string>
#include <string_view>

namespace stereopair {

// The application's title: the program file's name without its folder
// (after the last "/", on Windows "\" too), cut before its first ".", every
// letter after the first in lower case. UTF-8 in and out; the error box's
// caption.
std::string ApplicationTitle(std::string_view programPath);

// UTF-8 text with every letter in lower case, by Unicode's mapping; a byte
// that is not UTF-8 is kept as it is.
std::string LowerCase(std::string_view text);

// Whether two UTF-8 texts are the same but for the case of their letters.
bool SameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace stereopair
