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

// The actions that read a field, by their buttons.
struct ReadBy {
    bool julesz;    // "draw Julesz", and "draw all" with "capture (Julesz)" selected
    bool sparse;    // "draw sparse", and "draw all" with a sparse type selected
    bool occluder;  // "draw occluder"
};

// Where a field stands among the window's labels: alone, or as the first or
// second field of a range under one label.
enum class LabelPlace { Alone, First, Second };

// One field: its number, the name scripts, the record and every front end
// use for it, its text when the window opens, the window's label for it,
// and which actions read it. A field whose value no action uses is still
// read, so a text that is not a number makes those actions fail.
struct FieldRow {
    Field field;
    std::string_view name;
    std::string_view defaultText;
    std::string_view label;         // the caption of the label that names it in the window; "" for none
    std::string_view labelControl;  // that label's control
    LabelPlace place;
    ReadBy readBy;
    bool valueUsed;  // false: read and checked, but its value changes nothing
};

// The one table of the fourteen fields, in field order.
inline constexpr std::array<FieldRow, kFieldCount> kFieldTable = {{
    {Field::Edit1, "carrier-frequency", "8", "carrier", "Label9", LabelPlace::Alone, {true, true, false}, false},
    {Field::Edit2, "grating-low", "0", "grating lightness", "Label3", LabelPlace::First, {true, true, false}, false},
    {Field::Edit3, "grating-high", "255", "grating lightness", "Label3", LabelPlace::Second, {true, true, false},
     false},
    {Field::Edit4, "occluder-lightness-low", "50", "occluder lightness", "Label5", LabelPlace::First,
     {false, false, true}, false},
    {Field::Edit5, "occluder-lightness-high", "100", "occluder lightness", "Label5", LabelPlace::Second,
     {false, false, true}, false},
    {Field::Edit6, "occluder-gray", "0", "", "", LabelPlace::Alone, {false, false, true}, true},
    {Field::Edit7, "envelope-low", "0", "envelope (%)", "Label7", LabelPlace::First, {true, true, false}, false},
    {Field::Edit8, "envelope-high", "95", "envelope (%)", "Label7", LabelPlace::Second, {true, true, false}, false},
    {Field::Edit9, "envelope-frequency", "100", "envelope", "Label8", LabelPlace::Alone, {true, true, true}, false},
    {Field::Edit10, "occluder-top", "120", "occluder position", "Label10", LabelPlace::First, {false, false, true},
     true},
    {Field::Edit11, "occluder-bottom", "180", "occluder position", "Label10", LabelPlace::Second,
     {false, false, true}, true},
    {Field::Edit12, "middle", "0", "middle", "Label12", LabelPlace::Alone, {true, true, false}, false},
    {Field::Edit13, "disparity", "4", "disparity", "Label13", LabelPlace::Alone, {true, true, false}, true},
    {Field::Edit14, "dot-size", "2", "dot size", "Label14", LabelPlace::Alone, {true, true, false}, true},
}};

constexpr const FieldRow& FieldInfo(Field field) { return kFieldTable[FieldIndex(field)]; }
constexpr std::string_view FieldName(Field field) { return FieldInfo(field).name; }
constexpr std::string_view DefaultFieldText(Field field) { return FieldInfo(field).defaultText; }

// Every field's text as the window opens, by FieldIndex.
std::array<std::string, kFieldCount> DefaultFieldTexts();

// A field by its name in the table, or by "Edit1" to "Edit14" (no leading zero).
std::optional<Field> FieldFromName(std::string_view name);

// The names a front end accepts, for its messages: the table's names, then "Edit1 to Edit14".
std::string FieldNameList();

// What a front end says of a field it cannot find, `shown` being the name or
// number as the caller wrote it (quoted as that front end quotes).
std::string UnknownFieldNameMessage(std::string_view shown);
std::string FieldNumberOutOfRangeMessage(std::string_view shown);
// What a front end says when one call gives a field twice under two keys
// (a number and a name, say), `first` and `second` shown as above.
std::string FieldGivenTwiceMessage(Field field, std::string_view first, std::string_view second);

// How the window shows a field's label: "disparity", "grating lightness (first)", or "(no label)".
std::string FieldLabelText(const FieldRow& row);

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

// As ParseIntegerText, but throws ConversionError quoting the whole text
// (and naming the field, when it comes from one).
std::int32_t ReadIntegerField(std::string_view text);
std::int32_t ReadIntegerField(const FieldSource& fields, Field field);

}  // namespace stereopair
