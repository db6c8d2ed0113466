/*
 * Gives the session's options a common numeric form, so that enums and the image size can be read,
 * set, parsed and printed alike. The header's table supplies names, ranges and spellings, and is
 * indexed by the enum's value, so its rows must stay in enum order. ParseOptionValue yields either
 * a value within its row's range or a message, whereas set stores what it is given unchecked.
 */
#include "options.h"

#include "errors.h"

namespace stereopair {

OptionValue Options::value(Option option) const {
    switch (option) {
    case Option::Square: return static_cast<OptionValue>(square);
    case Option::DisparitySplit: return static_cast<OptionValue>(disparitySplit);
    case Option::ImageSize: return imageSize;
    case Option::Checks: return static_cast<OptionValue>(checks);
    }
    // Reached only when option holds none of the enumerators.
    return 0;
}

void Options::set(Option option, OptionValue value) {
    switch (option) {
    case Option::Square: square = static_cast<SquareMarking>(value); break;
    case Option::DisparitySplit: disparitySplit = static_cast<DisparitySplit>(value); break;
    case Option::ImageSize: imageSize = value; break;
    case Option::Checks: checks = static_cast<Checks>(value); break;
    }
}

std::optional<Option> OptionFromName(std::string_view name) {
    for (const OptionRow& row : kOptionTable)
        if (row.name == name) return row.option;
    return std::nullopt;
}

bool OptionValueAllowed(Option option, OptionValue value) {
    const OptionRow& row = OptionInfo(option);
    return value >= row.low && value <= row.high;
}

std::string FormatOptionValue(Option option, OptionValue value) {
    const OptionRow& row = OptionInfo(option);
    // The range check also guards the array index; a named option's value outside its range is
    // printed as a number.
    if (row.kind == OptionKind::Named && OptionValueAllowed(option, value))
        return std::string(row.values[static_cast<std::size_t>(value)]);
    return std::to_string(value);
}

ParsedOptionValue ParseOptionValue(Option option, std::string_view text) {
    const OptionRow& row = OptionInfo(option);
    if (row.kind == OptionKind::Named) {
        // The value doubles as the index into the names, so a named row's low and high must stay
        // within that array.
        for (OptionValue v = row.low; v <= row.high; ++v)
            if (row.values[static_cast<std::size_t>(v)] == text) return {v, {}};
    } else if (!text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos) {
        std::int64_t number = 0;
        for (const char c : text) {
            number = number * 10 + (c - '0');
            // For image-size, "99999" stops at 9999, already above 4096, and so ends in the
            // message below. Leading zeros are harmless: "0600" gives 600.
            if (number > row.high) break;  // long before int64 could overflow
        }
        if (number >= row.low && number <= row.high) return {static_cast<OptionValue>(number), {}};
    }
    return {std::nullopt, std::string(row.name) + " is " + OptionValuesText(row) + ", not '" + PrintableText(text, 80) +
                              "'"};
}

std::string OptionValuesText(const OptionRow& row) {
    if (row.kind == OptionKind::WholeNumber)
        return "a whole number " + std::to_string(row.low) + " … " + std::to_string(row.high);
    std::string text;
    for (OptionValue v = row.low; v <= row.high; ++v) {
        // The last value is joined with "or", earlier ones with commas; two values need only the
        // "or".
        if (v > row.low) text += v == row.high ? " or " : ", ";
        text += row.values[static_cast<std::size_t>(v)];
    }
    return text;
}

std::string OptionNameList() {
    std::string list;
    for (const OptionRow& row : kOptionTable) {
        if (!list.empty()) list += ", ";
        list += row.name;
    }
    return list;
}

std::string UnknownOptionNameMessage(std::string_view shown) {
    return "there is no option named " + std::string(shown) + "; the options are " + OptionNameList();
}

}  // namespace stereopair
