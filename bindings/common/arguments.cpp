/*
 * Turns the values a caller passes to a binding into the program's own fields, items, options and
 * texts. Each coercion tries a lookup or range check first and returns on success; otherwise it
 * ends in Refuse, which does not return, with the caller's own spelling of the value for the
 * message. Numbers arrive as GivenNumber, whose empty whole part leads to the same refusal as a
 * value out of range.
 */
#include "arguments.h"

#include <cmath>
#include <utility>

#include "refusals.h"
#include "stimulus/random.h"

namespace stereopair::bindings {

std::optional<std::int64_t> WholeNumber(double value) {
    // 2^63 is the first double past the range.
    if (!std::isfinite(value) || value != std::trunc(value) || value < -9223372036854775808.0 ||
        value >= 9223372036854775808.0)
        return std::nullopt;
    // The checks above must come first, since converting a NaN, an infinity or an out-of-range
    // double to an integer is undefined.
    return static_cast<std::int64_t>(value);
}

Field FieldByName(std::string_view name, std::string_view shown) {
    if (const auto field = FieldFromName(name)) return *field;
    Refuse(Refusal::UnknownFieldName, {.value = shown});
}

Field FieldByNumber(const GivenNumber& number) {
    // The range check comes before the cast because long has 32 bits on some platforms, where
    // 4294967297 would be cut to 1 and pass as a field number.
    if (number.whole && std::in_range<long>(*number.whole))
        if (const auto field = FieldFromNumber(static_cast<long>(*number.whole))) return *field;
    Refuse(Refusal::FieldNumberOutOfRange, {.value = number.shown});
}

StimulusType TypeItem(const GivenNumber& item) {
    if (const auto type = item.whole ? StimulusTypeFromItem(*item.whole) : std::nullopt) return *type;
    Refuse(Refusal::ItemOutOfRange, {.value = item.shown, .group = &kTypeGroup});
}

OccluderShape OccluderItem(const GivenNumber& item) {
    if (const auto shape = item.whole ? OccluderShapeFromItem(*item.whole) : std::nullopt) return *shape;
    Refuse(Refusal::ItemOutOfRange, {.value = item.shown, .group = &kOccluderGroup});
}

std::uint32_t RandomStateValue(const GivenNumber& value) {
    if (const auto state = value.whole ? RandomStateFromNumber(*value.whole) : std::nullopt) return *state;
    Refuse(Refusal::RandomStateOutOfRange, {.value = value.shown});
}

std::string FieldTextFromNumber(const GivenNumber& number) {
    // Going through the integer gives plain digits: a double 5.0 read as whole 5 becomes "5", with
    // no decimal point.
    if (number.whole && std::in_range<std::int32_t>(*number.whole)) return std::to_string(*number.whole);
    Refuse(Refusal::FieldValueNotWhole, {.value = number.shown});
}

Option OptionByName(std::string_view name, std::string_view shown) {
    if (const auto option = OptionFromName(name)) return *option;
    Refuse(Refusal::UnknownOptionName, {.value = shown});
}

namespace {

[[noreturn]] void RefuseOptionValue(Option option, std::string_view shown) {
    const OptionRow& row = OptionInfo(option);
    Refuse(Refusal::OptionValueNotAllowed, {.what = row.name, .expected = OptionValuesText(row), .value = shown});
}

}  // namespace

OptionValue OptionValueFromText(Option option, std::string_view text, std::string_view shown) {
    if (const auto value = ParseOptionValue(option, text).value) return *value;
    RefuseOptionValue(option, shown);
}

// The order of the tests matters: the number must fit OptionValue before it is cast and checked
// against the option's allowed values.
OptionValue OptionValueFromNumber(Option option, const GivenNumber& number) {
    // A named value is chosen by its name, never by its place in the list.
    if (OptionInfo(option).kind == OptionKind::WholeNumber && number.whole &&
        std::in_range<OptionValue>(*number.whole) && OptionValueAllowed(option, static_cast<OptionValue>(*number.whole)))
        return static_cast<OptionValue>(*number.whole);
    RefuseOptionValue(option, number.shown);
}

void CheckFileName(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) Refuse(Refusal::NulInFileName, {});
}

}  // namespace stereopair::bindings
