/*
 * Turns the text of form fields into signed 32-bit integers and finds fields by name, taking
 * names, defaults and labels from the header's table. Parsing picks hexadecimal or decimal by
 * prefix and gives nothing for bad text; the throwing readers turn that into an error that quotes
 * the text. The other functions build messages and labels. No state is kept between calls, so they
 * can run in any order.
 */
#include "fields.h"

#include "errors.h"

namespace stereopair {

namespace {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Each digit shifts in four bits, so eight significant digits fill the word: FFFFFFFF gives -1 and
// 80000000 gives -2147483648. Zeros alone give 0, but no digits at all is a failure.
std::optional<std::int32_t> ParseHex(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    int significant = 0;
    for (char c : digits) {
        const int d = HexDigitValue(c);
        if (d < 0) return std::nullopt;
        if (significant == 0 && d == 0) continue;  // leading zeros do not count
        if (++significant > 8) return std::nullopt;
        value = (value << 4) | static_cast<std::uint32_t>(d);
    }
    return static_cast<std::int32_t>(value);  // the bit pattern, read as signed
}

std::optional<std::int32_t> ParseDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // The negative side reaches one further, so -2147483648 parses while 2147483648 does not. The
    // 64-bit magnitude can hold that value before it is negated.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit) return std::nullopt;  // stops long before int64 could overflow
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace

std::optional<std::int32_t> ParseIntegerText(std::string_view text) {
    const auto start = text.find_first_not_of(' ');
    // Only spaces are skipped, and only in front: a leading tab or a trailing space makes the text
    // fail.
    if (start == std::string_view::npos) return std::nullopt;
    text.remove_prefix(start);
    // The prefix must come before any sign. "-$10" falls through to ParseDecimal, which refuses
    // the "$", and a lone "x" leaves ParseHex no digits.
    if (text.front() == '$' || text.front() == 'x' || text.front() == 'X') return ParseHex(text.substr(1));
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return ParseHex(text.substr(2));
    return ParseDecimal(text);
}

std::int32_t ReadIntegerField(std::string_view text) {
    const auto value = ParseIntegerText(text);
    if (!value) throw ConversionError(text);
    return *value;
}

std::int32_t ReadIntegerField(const FieldSource& fields, Field field) {
    const std::string text = fields.fieldText(field);
    const auto value = ParseIntegerText(text);
    if (!value) throw ConversionError(text, field);
    return *value;
}

std::array<std::string, kFieldCount> DefaultFieldTexts() {
    std::array<std::string, kFieldCount> texts;
    for (const FieldRow& row : kFieldTable) texts[FieldIndex(row.field)] = row.defaultText;
    return texts;
}

std::optional<Field> FieldFromName(std::string_view name) {
    // Table names are tried first and must match exactly, including case.
    for (const FieldRow& row : kFieldTable)
        if (row.name == name) return row.field;
    if (!name.starts_with("Edit")) return std::nullopt;
    const std::string_view digits = name.substr(4);
    // Edit01 is not a field's name, nor is Edit+1.
    if (digits.empty() || digits.size() > 2 || digits.front() == '0') return std::nullopt;
    // Two digits at most keep this within 99; FieldFromNumber then refuses 15 and above.
    int number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return FieldFromNumber(number);
}

std::string FieldNameList() {
    std::string list;
    // Every name brings its own trailing comma, which joins the last one to the closing text.
    for (const FieldRow& row : kFieldTable) list.append(row.name).append(", ");
    return list + "Edit1 to Edit14";
}

std::string UnknownFieldNameMessage(std::string_view shown) {
    return "there is no field named " + std::string(shown) + "; the names are " + FieldNameList();
}

std::string FieldNumberOutOfRangeMessage(std::string_view shown) {
    return "there is no field " + std::string(shown) + "; the fields are numbered 1 to " + std::to_string(kFieldCount);
}

std::string FieldGivenTwiceMessage(Field field, std::string_view first, std::string_view second) {
    return "field " + std::to_string(FieldNumber(field)) + " (" + std::string(FieldName(field)) + ") is given twice, as " +
           std::string(first) + " and as " + std::string(second);
}

std::string FieldLabelText(const FieldRow& row) {
    if (row.label.empty()) return "(no label)";
    std::string text(row.label);
    // Two fields share one label in a range, so the suffix tells them apart.
    if (row.place == LabelPlace::First) text += " (first)";
    if (row.place == LabelPlace::Second) text += " (second)";
    return text;
}

}  // namespace stereopair
