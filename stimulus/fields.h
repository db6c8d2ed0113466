#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace stereopair {

// The fourteen edit fields of the form, Edit1 ... Edit14.
inline constexpr int kFieldCount = 14;

// Texts the fields hold when the window opens, indexed by field number - 1.
inline constexpr std::array<std::string_view, kFieldCount> kDefaultFieldTexts = {
    "8", "0", "255", "50", "100", "0", "0", "95", "100", "120", "180", "0", "4", "2"};

// Selected items of the "type" and "occluder" groups when the window opens.
inline constexpr int kDefaultStimulusType = 2;   // "capture (Julesz)"
inline constexpr int kDefaultOccluderShape = 0;  // "rectangle"

// Where painters read field texts from: the window's edits or a script.
class FieldSource {
public:
    virtual ~FieldSource() = default;
    // The whole text of field EditN (1 ... 14), as UTF-8.
    virtual std::string fieldText(int editNumber) const = 0;
};

// A field's text as a signed 32-bit integer, or nothing when it is not one:
// leading blanks skipped, then decimal with an optional sign, or hexadecimal
// after "$", "x", "X", "0x" or "0X" with at most eight significant digits.
std::optional<std::int32_t> ParseIntegerText(std::string_view text);

// As ParseIntegerText, but throws ConversionError quoting the whole text.
std::int32_t ReadIntegerField(std::string_view text);
std::int32_t ReadIntegerField(const FieldSource& fields, int editNumber);

}  // namespace stereopair
