#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "session/session.h"

namespace stereopair::bindings {

// An rds-… value as a front end read it: a text (a name, decimal text, or a
// whole number of any size the language holds exactly, written in decimal),
// or else a number.
struct RdsGiven {
    std::optional<std::string> text;
    double number = 0;
};

// The value as the session keeps it (FormatRdsOption), or refused
// (Refused, OptionValueNotAllowed) with the core's reason:
// "rds-density is a number over 0 up to 1, not '2'".
std::string RdsValueText(RdsOption option, const RdsGiven& given);

// How a front end gives a kept value back: a whole number (seed, frame,
// lifetime), a number, or a name (named values and `auto`).
enum class RdsResultKind { Whole, Number, Name };
RdsResultKind RdsResultKindOf(RdsOption option, std::string_view text);

// The rds-… options by name and text, in the table's order.
std::vector<std::pair<std::string, std::string>> RdsEntries(const RdsParams& params);

// Parameters from such entries, each refused as RdsValueText refuses it and
// an unknown name as StateEntryUnknown naming `where`; missing ones keep
// their defaults.
RdsParams RdsFromEntries(const std::vector<std::pair<std::string, std::string>>& entries, std::string_view where);

// Whether a state carries anything of draw-rds's: an rds-… option off its
// default, or a pair draw-rds painted. A state without either is written as
// it was before the painter existed.
bool HasRdsState(const SessionState& state);

}  // namespace stereopair::bindings
