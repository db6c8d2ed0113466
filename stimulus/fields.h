#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace stereopair {

// The fourteen edit fields of the form.
enum class Field {
    Edit1 = 1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7,
    Edit8, Edit9, Edit10, Edit11, Edit12, Edit13, Edit14,
};
inline constexpr int kFieldCount = 14;

constexpr int FieldNumber(Field field) { return static_cast<int>(field); }
constexpr std::size_t FieldIndex(Field field) { return static_cast<std::size_t>(FieldNumber(field) - 1); }
constexpr std::optional<Field> FieldFromNumber(long number) {
    if (number < 1 || number > kFieldCount) return std::nullopt;
    return static_cast<Field>(number);
}

// Texts the fields hold when the window opens, by FieldIndex.
inline constexpr std::array<std::string_view, kFieldCount> kDefaultFieldTexts = {
    "8", "0", "255", "50", "100", "0", "0", "95", "100", "120", "180", "0", "4", "2"};

constexpr std::string_view DefaultFieldText(Field field) { return kDefaultFieldTexts[FieldIndex(field)]; }

// Names for the fields a script sets most often.
struct FieldAlias {
    std::string_view name;
    Field field;
};
inline constexpr std::array<FieldAlias, 5> kFieldAliases = {{
    {"disparity", Field::Edit13},
    {"dot-size", Field::Edit14},
    {"occluder-top", Field::Edit10},
    {"occluder-bottom", Field::Edit11},
    {"occluder-gray", Field::Edit6},
}};

constexpr std::optional<Field> FieldFromAlias(std::string_view name) {
    for (const FieldAlias& alias : kFieldAliases)
        if (alias.name == name) return alias.field;
    return std::nullopt;
}

// Where painters read field texts from: a session, or a test's table.
class FieldSource {
public:
    virtual ~FieldSource() = default;
    // The whole text of the field, as UTF-8.
    virtual std::string fieldText(Field field) const = 0;
};

// A field's text as a signed 32-bit integer, or nothing when it is not one:
// leading blanks skipped, then decimal with an optional sign, or hexadecimal
// after "$", "x", "X", "0x" or "0X" with at most eight significant digits.
std::optional<std::int32_t> ParseIntegerText(std::string_view text);

// As ParseIntegerText, but throws ConversionError quoting the whole text.
std::int32_t ReadIntegerField(std::string_view text);
std::int32_t ReadIntegerField(const FieldSource& fields, Field field);

}  // namespace stereopair
