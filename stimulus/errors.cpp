/*
 * Builds the messages that the error types hand to ActionError with their kind and, where there is
 * one, the field, and prepares message text for display. ErrorBoxText settles the closing full
 * stop. PrintableText shortens long text at character boundaries and escapes what remains, one
 * character or one unprintable byte at a time.
 */
#include "errors.h"

#include "utf8.h"

namespace stereopair {

namespace {

// The text is quoted exactly as given, control characters included; escaping is left to
// PrintableText.
std::string ConversionMessage(std::string_view text) {
    std::string message = "'";
    message.append(text);
    message.append("' は数値ではありません");
    return message;
}

// The length of the UTF-8 sequence at the start of `text` when it is a
// well-formed character that is not a C1 control; 0 otherwise.
std::size_t PrintableCharacter(std::string_view text) {
    const auto [code, length] = DecodeUtf8(text);
    if (length == 1) return code >= 0x20 && code != 0x7F ? 1 : 0;
    return code >= 0x80 && code <= 0x9F ? 0 : length;
}

void AppendEscaped(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    while (!text.empty()) {
        if (const std::size_t length = PrintableCharacter(text)) {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
            continue;
        }
        // Unsigned, so that c >> 4 stays within 0 to 15 as an index into kHex: byte 0x1B comes out
        // as \x1b.
        const auto c = static_cast<unsigned char>(text.front());
        text.remove_prefix(1);
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
}

// Where a cut may fall: not inside a UTF-8 sequence.
std::size_t CharacterStart(std::string_view text, std::size_t at) {
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0u) == 0x80u) --at;
    return at;
}

}  // namespace

std::string_view ErrorKindName(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::NotANumber: return "not-a-number";
    case ErrorKind::DivisionByZero: return "division-by-zero";
    case ErrorKind::CannotCreate: return "cannot-create";
    case ErrorKind::WriteError: return "write-error";
    case ErrorKind::OutOfRange: return "out-of-range";
    case ErrorKind::NotPainted: return "not-painted";
    }
    return "";
}

ConversionError::ConversionError(std::string_view text, std::optional<Field> field)
    : ActionError(ErrorKind::NotANumber, ConversionMessage(text), field) {}

DivisionByZeroError::DivisionByZeroError() : ActionError(ErrorKind::DivisionByZero, "0 による浮動小数点数除算") {}

// The bounds only go into the message; nothing is compared here, so the caller must already have
// found the value outside them.
OutOfRangeError::OutOfRangeError(Field field, std::int64_t value, std::int64_t low, std::int64_t high)
    : ActionError(ErrorKind::OutOfRange,
                  std::string(FieldName(field)) + ": " + std::to_string(value) + " is outside " + std::to_string(low) +
                      " … " + std::to_string(high),
                  field) {}

std::string ErrorBoxText(std::string_view message) {
    std::string text(message);
    if (!text.empty()) {
        const auto last = static_cast<unsigned char>(text.back());
        // Letters, digits and bytes of non-ASCII characters get a full stop, while '.', '!', ')'
        // and other characters sorting up to '.' do not: "abc" becomes "abc." and "abc!" stays.
        if (last >= 0x80 || last > '.') text.push_back('.');
    }
    return text;
}

std::string PrintableText(std::string_view text, std::size_t limit) {
    std::string out;
    if (text.size() <= limit) {
        AppendEscaped(out, text);
        return out;
    }
    // Three quarters of the room for the start, the rest for the end, where
    // a message says what went wrong.
    const std::size_t head = CharacterStart(text, limit * 3 / 4);
    // With 1000 bytes and a limit of 100, the head ends at 75 and the tail starts at 975, each
    // moved back if it falls inside a character. The limit counts source bytes, so escapes and the
    // marker can make the result longer. A limit under 4 puts the tail at the end, leaving it
    // empty.
    const std::size_t tail = CharacterStart(text, text.size() - limit / 4);
    AppendEscaped(out, text.substr(0, head));
    out += "[... " + std::to_string(text.size()) + " bytes in all ...]";
    AppendEscaped(out, text.substr(tail));
    return out;
}

}  // namespace stereopair
