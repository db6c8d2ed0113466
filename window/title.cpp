#include "window/title.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace stereopair {

namespace {

struct LowerRun {
    char32_t first, last;
    int step;    // 1, or 2 where upper- and lower-case letters alternate
    int offset;  // from a letter to its lower case
};

constexpr LowerRun kLowerRuns[] = {
#include "window/lower_case_table.inc"
};

char32_t LowerOf(char32_t c) {
    const auto* run = std::upper_bound(std::begin(kLowerRuns), std::end(kLowerRuns), c,
                                       [](char32_t value, const LowerRun& r) { return value < r.first; });
    if (run == std::begin(kLowerRuns)) return c;
    --run;
    if (c > run->last || (c - run->first) % static_cast<char32_t>(run->step) != 0) return c;
    return static_cast<char32_t>(static_cast<std::int64_t>(c) + run->offset);
}

// The code point starting at `at` and its length in bytes; 0 for a byte that
// does not start well-formed UTF-8.
std::pair<char32_t, std::size_t> Decode(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (length == 0 || at + length > text.size()) return {0, 0};
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {0, 0};
        c = c << 6 | (byte(at + i) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0, 0};
    return {c, length};
}

void Encode(char32_t c, std::string& out) {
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

}  // namespace

std::string LowerCase(std::string_view text) {
    std::string lowered;
    lowered.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto [c, length] = Decode(text, at);
        if (length == 0) {
            lowered += text[at++];
            continue;
        }
        at += length;
        if (c == U'\u0130') {
            lowered += "i\u0307";  // the one letter whose lower case is two
        } else {
            Encode(LowerOf(c), lowered);
        }
    }
    return lowered;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) { return a == b || LowerCase(a) == LowerCase(b); }

std::string ApplicationTitle(std::string_view programPath) {
#ifdef _WIN32
    constexpr std::string_view kSeparators = "/\\";
#else
    constexpr std::string_view kSeparators = "/";
#endif
    const auto slash = programPath.find_last_of(kSeparators);
    std::string_view name = slash == std::string_view::npos ? programPath : programPath.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    if (name.empty()) return {};
    // The first letter as it is: one code point, however many bytes.
    std::size_t first = Decode(name, 0).second;
    if (first == 0) first = 1;
    return std::string(name.substr(0, first)) + LowerCase(name.substr(first));
}

}  // namespace stereopair
