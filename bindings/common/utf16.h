#pragma once

#include <string>
#include <string_view>

namespace stereopair::bindings {

// Texts reach the core as bytes, UTF-8 as a rule. Languages whose strings
// are UTF-16 (MATLAB's char, JavaScript's string) take them through these.
// Bytes that are not UTF-8 travel as the lone surrogates U+DC80 to U+DCFF,
// as Python's file names do, so every byte string comes back exactly as it
// went.

std::u16string Utf16FromBytes(std::string_view bytes);

// Refuses (Refused, LoneSurrogate) any other lone surrogate: UTF-8 has no form for it.
std::string BytesFromUtf16(std::u16string_view text);

}  // namespace stereopair::bindings
