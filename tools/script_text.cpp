/*
 * Turns a script's bytes into UTF-8 text piece by piece. Bytes gather in start_ until they settle
 * the encoding, then go through text to a UTF-8 check or a UTF-16 decoder. What a cut leaves
 * unfinished waits in members, so pieces must come in order, with finish after the last. The first
 * failure is kept with its line, and from then on no text is given out.
 */
#include "tools/script_text.h"

#include "stimulus/utf8.h"

namespace stereopair {

namespace {

// substr stops at the end, so bytes shorter than `start` compare unequal.
bool StartsWith(std::string_view bytes, std::string_view start) { return bytes.substr(0, start.size()) == start; }

// Whether more bytes could still make `bytes` a byte order mark.
bool CouldBeAMark(std::string_view bytes) {
    // Only a part of a mark counts: EF BB waits for more, EF BB BF does not. Empty bytes begin
    // every mark, so they wait too.
    for (const std::string_view mark : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"})
        if (bytes.size() < mark.size() && StartsWith(mark, bytes)) return true;
    return false;
}

const char* const kNotUtf8 =
    "the line is not UTF-8 text; save the script as UTF-8 (or as UTF-16 with a byte order mark)";
const char* const kHalfUtf16 = "the line holds half a UTF-16 character (a surrogate without its pair)";

}  // namespace

std::size_t ScriptText::markSize() const {
    switch (encoding_) {
    case ScriptEncoding::Utf8WithMark: return 3;
    case ScriptEncoding::Utf16Le:
    case ScriptEncoding::Utf16Be: return 2;
    default: return 0;
    }
}

std::string_view ScriptText::add(std::string_view bytes) {
    if (problem_) return {};
    if (encoding_ != ScriptEncoding::Undecided) return text(bytes);
    start_.append(bytes);
    if (CouldBeAMark(start_)) return {};
    encoding_ = StartsWith(start_, "\xEF\xBB\xBF") ? ScriptEncoding::Utf8WithMark
                : StartsWith(start_, "\xFF\xFE")   ? ScriptEncoding::Utf16Le
                : StartsWith(start_, "\xFE\xFF")   ? ScriptEncoding::Utf16Be
                                                   : ScriptEncoding::Utf8;
    // Moved to a local because decoding writes to out_ while `rest` is still being read.
    std::string first = std::move(start_);
    start_ = {};
    const std::string_view rest = std::string_view(first).substr(markSize());
    // The result is not used: for UTF-8 it views `first`, which ends with this call, so the text
    // is copied to out_ below. UTF-16 is in out_ already.
    text(rest);
    if (problem_) return {};
    if (encoding_ == ScriptEncoding::Utf8 || encoding_ == ScriptEncoding::Utf8WithMark) out_.assign(rest);
    return out_;
}

std::string_view ScriptText::finish() {
    std::string_view last;
    // A start too short to tell: a few bytes of UTF-8.
    if (encoding_ == ScriptEncoding::Undecided && !start_.empty()) {
        // Only FF, FE, EF or EF BB can be left here. Where UTF-8 is required, FF fails at once and
        // EF BB leaves one byte due, refused below.
        encoding_ = ScriptEncoding::Utf8;
        std::string first = std::move(start_);
        start_ = {};
        text(first);
        out_.assign(first);
        last = out_;
    }
    if (problem_) return {};
    // Of these reasons fail keeps the first, so an odd byte after a waiting high surrogate is
    // reported as the odd byte.
    if (due_ > 0) fail(kNotUtf8);
    if (!unitByte_.empty()) fail("the script ends in half a UTF-16 character");
    if (highSurrogate_ != 0) fail(kHalfUtf16);
    return problem_ ? std::string_view() : last;
}

std::string_view ScriptText::text(std::string_view bytes) {
    if (encoding_ == ScriptEncoding::Utf16Le || encoding_ == ScriptEncoding::Utf16Be) {
        out_.clear();
        decodeUtf16(bytes);
        return problem_ ? std::string_view() : std::string_view(out_);
    }
    if (utf8Only_) checkUtf8(bytes);
    return problem_ ? std::string_view() : bytes;
}

void ScriptText::checkUtf8(std::string_view bytes) {
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        if (due_ > 0) {
            if (c < low_ || c > high_) return fail(kNotUtf8);
            // A lead byte narrows only the byte right after it: E0 80 is refused as too long a
            // form, ED A0 as a surrogate, F4 90 as past U+10FFFF.
            low_ = 0x80;
            high_ = 0xBF;
            --due_;
            continue;
        }
        if (c < 0x80) {
            if (c == '\n') ++line_;
            continue;
        }
        // The shortest form only, and no surrogates, as the system's strict
        // conversion takes it.
        if (c >= 0xC2 && c <= 0xDF) due_ = 1;
        else if (c == 0xE0) due_ = 2, low_ = 0xA0;
        else if (c == 0xED) due_ = 2, high_ = 0x9F;
        else if (c >= 0xE1 && c <= 0xEF) due_ = 2;
        else if (c == 0xF0) due_ = 3, low_ = 0x90;
        else if (c == 0xF4) due_ = 3, high_ = 0x8F;
        else if (c >= 0xF1 && c <= 0xF3) due_ = 3;
        else return fail(kNotUtf8);
    }
}

void ScriptText::decodeUtf16(std::string_view bytes) {
    const bool little = encoding_ == ScriptEncoding::Utf16Le;
    const auto unitOf = [little](unsigned char a, unsigned char b) {
        return static_cast<char16_t>(little ? a | b << 8 : a << 8 | b);
    };
    const auto take = [&](char16_t unit) {
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (highSurrogate_ != 0) {
            if (!low) return fail(kHalfUtf16);
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
            append(0x10000 + ((static_cast<char32_t>(highSurrogate_) - 0xD800) << 10) + (unit - 0xDC00));
            highSurrogate_ = 0;
        } else if (high) {
            highSurrogate_ = unit;
        } else if (low) {
            fail(kHalfUtf16);
        } else {
            append(unit);
            if (unit == u'\n') ++line_;
        }
    };
    // An empty piece leaves the odd byte waiting.
    if (!unitByte_.empty() && !bytes.empty()) {
        take(unitOf(static_cast<unsigned char>(unitByte_[0]), static_cast<unsigned char>(bytes[0])));
        unitByte_.clear();
        bytes.remove_prefix(1);
    }
    std::size_t i = 0;
    // Written i + 1 < size because size - 1 would wrap round for an empty piece. Of five bytes,
    // two units are taken and the fifth is kept.
    for (; i + 1 < bytes.size() && !problem_; i += 2)
        take(unitOf(static_cast<unsigned char>(bytes[i]), static_cast<unsigned char>(bytes[i + 1])));
    if (i < bytes.size() && !problem_) unitByte_.assign(1, bytes[i]);
}

void ScriptText::append(char32_t c) { AppendUtf8(c, out_); }

void ScriptText::fail(std::string why) {
    if (problem_) return;
    problem_ = std::move(why);
    problemLine_ = line_;
    out_.clear();
}

}  // namespace stereopair
