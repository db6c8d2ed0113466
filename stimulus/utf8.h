#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

// UTF-8 one character at a time, for the layers that read or write names
// and messages: one home, so a script, a title and a Windows name agree.

namespace stereopair {

// The character starting at `at` and its length in bytes; {0, 0} where no
// well-formed one starts: a stray or cut-short sequence, an overlong form, a
// surrogate or a value past U+10FFFF.
inline std::pair<char32_t, std::size_t> DecodeUtf8(std::string_view text, std::size_t at = 0) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (at >= text.size()) return {0, 0};
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xC2 && lead <= 0xDF                                  ? 2
                                                                                               : 0;
    if (length == 0 || text.size() - at < length) return {0, 0};
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {0, 0};
        c = c << 6 | (byte(at + i) & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0, 0};
    return {c, length};
}

// Appends `c` (at most U+10FFFF) as UTF-8. A lone surrogate, which only a
// Windows name holds, takes three bytes as any other value below U+10000.
inline void AppendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace stereopair
