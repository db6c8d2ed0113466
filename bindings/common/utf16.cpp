/*
 * Converts between byte strings and UTF-16 so that bytes which are not UTF-8 survive the trip.
 * Utf16FromBytes writes each byte it cannot decode as a lone low surrogate, 0xDC00 plus the byte,
 * and BytesFromUtf16 turns those units back into the same bytes. Any other lone surrogate is
 * refused.
 */
#include "utf16.h"

#include <cstdint>
#include <cstdio>

#include "refusals.h"

namespace stereopair::bindings {

namespace {

// The code point of the well-formed UTF-8 character at `at` and its length,
// or length 0 (overlong forms, surrogates, and anything past U+10FFFF are
// not well-formed).
struct Decoded {
    char32_t code;
    std::size_t length;
};

Decoded DecodeAt(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[at + k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    std::size_t length;
    char32_t code;
    // Leads 0xC0 and 0xC1 could only begin overlong forms, and those above 0xF4 would pass
    // U+10FFFF, so they fail here along with stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1Fu;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0Fu;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07u;
    else return {0, 0};
    // Must come before the loop, which reads length - 1 bytes past the lead.
    if (bytes.size() - at < length) return {0, 0};
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0u) != 0x80u) return {0, 0};
        code = (code << 6) | (byte(k) & 0x3Fu);
    }
    // E0 80 80 decodes to 0, below 0x800, and is overlong. Two-byte forms need no test, as lead
    // 0xC2 already gives at least 0x80.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return {0, 0};
    return {code, length};
}

}  // namespace

std::u16string Utf16FromBytes(std::string_view bytes) {
    std::u16string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const Decoded d = DecodeAt(bytes, at);
        if (d.length == 0) {
            // Bytes below 0x80 always decode, so the unit lies in 0xDC80-0xDCFF. Only one byte is
            // skipped, and decoding resumes at the next.
            text += static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(bytes[at]));
            ++at;
            continue;
        }
        if (d.code >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600: its top bits give 0xD83D, its low ten 0xDE00.
            text += static_cast<char16_t>(0xD800 + ((d.code - 0x10000) >> 10));
            text += static_cast<char16_t>(0xDC00 + ((d.code - 0x10000) & 0x3FF));
        } else {
            text += static_cast<char16_t>(d.code);
        }
        at += d.length;
    }
    return text;
}

std::string BytesFromUtf16(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    const auto put = [&](std::uint32_t b) { bytes += static_cast<char>(b); };
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t code = text[i];
        // Pairs are tried first; otherwise a pair's low half in 0xDC80-0xDCFF would be taken for
        // an escaped byte.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            if (code >= 0xDC80 && code <= 0xDCFF) {
                put(code - 0xDC00);
                continue;
            }
            char hex[8];
            std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(code));
            Refuse(Refusal::LoneSurrogate, {.value = hex, .position = i});
        }
        if (code < 0x80) {
            put(code);
        } else if (code < 0x800) {
            put(0xC0 | (code >> 6)), put(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            put(0xE0 | (code >> 12)), put(0x80 | ((code >> 6) & 0x3F)), put(0x80 | (code & 0x3F));
        } else {
            put(0xF0 | (code >> 18)), put(0x80 | ((code >> 12) & 0x3F)), put(0x80 | ((code >> 6) & 0x3F)),
                put(0x80 | (code & 0x3F));
        }
    }
    return bytes;
}

}  // namespace stereopair::bindings
