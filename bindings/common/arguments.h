#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "stimulus/fields.h"
#include "stimulus/options.h"
#include "stimulus/selections.h"

namespace stereopair::bindings {

// A number as a binding read it: its value when it is a whole number that
// 64 bits hold, and how the caller's language writes it, for messages.
struct GivenNumber {
    std::optional<std::int64_t> whole;
    std::string_view shown;
};

// A double's value when it is a whole number within 64 bits.
std::optional<std::int64_t> WholeNumber(double value);

// The coercions every binding makes; each refuses (Refused) with the
// caller's value as shown. A field by its name in the table or "EditN", or
// by its number 1 to 14.
Field FieldByName(std::string_view name, std::string_view shown);
Field FieldByNumber(const GivenNumber& number);
StimulusType TypeItem(const GivenNumber& item);
OccluderShape OccluderItem(const GivenNumber& item);
std::uint32_t RandomStateValue(const GivenNumber& value);

// A number given as a field's value, written as the decimal text a person
// would type: a whole number in 32 bits, else refused.
std::string FieldTextFromNumber(const GivenNumber& number);

// An option by its name ("disparity-split"), and a value for it: a text as
// a token writes it ("plain", "600"), or a number for an option that is a
// whole number. Each refuses with the caller's value as shown.
Option OptionByName(std::string_view name, std::string_view shown);
OptionValue OptionValueFromText(Option option, std::string_view text, std::string_view shown);
OptionValue OptionValueFromNumber(Option option, const GivenNumber& number);

// A file name the file system can take as it stands: a NUL would cut it short.
void CheckFileName(std::string_view name);

}  // namespace stereopair::bindings
