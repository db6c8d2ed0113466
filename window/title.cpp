/*
 * Lower-cases UTF-8 text through a table of code point runs, and builds on that a case-blind
 * comparison and the title taken from a program path.
 */
#include "window/title.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "stimulus/utf8.h"

namespace stereopair {

namespace {

// One stretch of letters sharing an offset, with both ends included. The runs must be sorted by
// first, because LowerOf searches them by bisection.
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
    // upper_bound finds the first run starting after c, so only the run before it can hold c.
    if (run == std::begin(kLowerRuns)) return c;
    --run;
    // In a run starting at 0x100 with step 2, 0x101 leaves remainder 1 and is returned unchanged.
    if (c > run->last || (c - run->first) % static_cast<char32_t>(run->step) != 0) return c;
    return static_cast<char32_t>(static_cast<std::int64_t>(c) + run->offset);
}

}  // namespace

std::string LowerCase(std::string_view text) {
    std::string lowered;
    lowered.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto [c, length] = DecodeUtf8(text, at);
        // Length 0 marks a byte that does not decode; moving on by one byte keeps the loop
        // advancing.
        if (length == 0) {
            lowered += text[at++];
            continue;
        }
        at += length;
        if (c == U'\u0130') {
            lowered += "i\u0307";  // the one letter whose lower case is two
        } else {
            AppendUtf8(LowerOf(c), lowered);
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
    // Without a dot, find gives npos and the whole name stays. "/opt/STEREO.Pair.exe" becomes
    // "STEREO" here and "Stereo" at the end.
    name = name.substr(0, name.find('.'));
    if (name.empty()) return {};
    // The first letter as it is: one code point, however many bytes.
    std::size_t first = DecodeUtf8(name, 0).second;
    // An undecodable first byte is kept alone as the first letter.
    if (first == 0) first = 1;
    return std::string(name.substr(0, first)) + LowerCase(name.substr(first));
}

}  // namespace stereopair
