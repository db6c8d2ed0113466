/*
 * Turns draw-rds option values into the text the session keeps, and whole parameter sets into name
 * and text entries and back. Values are checked by the core's setters on a local RdsParams, and a
 * reason they return is thrown unaltered as OptionValueNotAllowed.
 */
#include "rds_values.h"

#include "refusals.h"

namespace stereopair::bindings {

std::string RdsValueText(RdsOption option, const RdsGiven& given) {
    // A scratch set at its defaults: the value is set and formatted back, so the caller gets the
    // core's spelling and no session changes.
    RdsParams params;
    const auto whyNot = given.text ? SetRdsOption(params, option, *given.text)
                                   : SetRdsOptionNumber(params, option, given.number);
    if (whyNot) throw Refused(Refusal::OptionValueNotAllowed, *whyNot);
    return FormatRdsOption(params, option);
}

RdsResultKind RdsResultKindOf(RdsOption option, std::string_view text) {
    const RdsOptionRow& row = RdsOptionInfo(option);
    switch (row.kind) {
    case RdsValueKind::Whole: return RdsResultKind::Whole;
    case RdsValueKind::Number: return RdsResultKind::Number;
    case RdsValueKind::Named: return RdsResultKind::Name;
    case RdsValueKind::NamedOrNumber: break;
    }
    // Empty names are skipped, so an empty text counts as a number, not as a match.
    for (std::string_view name : row.names)
        if (!name.empty() && name == text) return RdsResultKind::Name;
    return RdsResultKind::Number;
}

std::vector<std::pair<std::string, std::string>> RdsEntries(const RdsParams& params) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const RdsOptionRow& row : kRdsOptionTable)
        entries.emplace_back(std::string(row.name), FormatRdsOption(params, row.option));
    return entries;
}

RdsParams RdsFromEntries(const std::vector<std::pair<std::string, std::string>>& entries, std::string_view where) {
    RdsParams params;
    for (const auto& [name, text] : entries) {
        const auto option = RdsOptionFromName(name);
        // Refuse never returns, so option holds a value below.
        if (!option) Refuse(Refusal::StateEntryUnknown, {.what = where, .value = "'" + name + "'"});
        if (auto whyNot = SetRdsOption(params, *option, text)) throw Refused(Refusal::OptionValueNotAllowed, *whyNot);
    }
    return params;
}

bool HasRdsState(const SessionState& state) { return state.rds != RdsParams{} || state.rdsPainted.has_value(); }

}  // namespace stereopair::bindings
