/*
 * Turns text tokens such as NAME=VALUE into steps and steps back into tokens, with kTokenTable
 * deciding which keys exist. ParseToken splits at the first '=', finds the row that takes the key
 * and hands the rest to ParseValue, which checks the value and builds the step; a refusal comes
 * back as a message in the result. FormatToken goes the other way, choosing the row from the
 * step's type and contents. The help texts come from the same rows through HelpEntries. No session
 * is touched: a step takes effect when a caller applies it.
 */
#include "tokens.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

#include "stimulus/errors.h"
#include "stimulus/fields.h"
#include "stimulus/options.h"

namespace stereopair {

namespace {

// Decimal digits, nothing before or after them but a minus sign.
template <typename Int>
std::optional<Int> ParseNumber(std::string_view text, Int low, Int high) {
    if (text.empty()) return std::nullopt;
    Int value{};
    // from_chars skips no spaces, takes no plus sign and reports overflow through ec. The end
    // check refuses trailing text: "12x" stops at the x. A minus sign is read for signed types
    // alone, so "-1" as a random state fails here, while "007" gives 7.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
    return value;
}

bool TakesNoValue(const TokenRow& row) { return row.kind == TokenKind::Press || row.kind == TokenKind::DrawRds; }

// A family row stands for many keys, taken from the field or option tables, so its own key is not
// matched literally and KeyNames leaves it out.
bool IsFamily(const TokenRow& row) { return row.kind == TokenKind::SetField || row.kind == TokenKind::SetOption; }

// Whether `key` is the row's: for a family, a name its table gives.
bool TakesKey(const TokenRow& row, std::string_view key) {
    if (row.kind == TokenKind::SetField) return FieldFromName(key).has_value();
    if (row.kind == TokenKind::SetOption) return OptionFromName(key) || RdsOptionFromName(key);
    return row.key == key;
}

// The first row that takes the key wins. Button rows match here too, which is how a button key
// followed by '=' reaches ParseValue and is told that it takes no value.
const TokenRow* RowForKey(std::string_view key) {
    for (const TokenRow& row : kTokenTable)
        if (TakesKey(row, key)) return &row;
    return nullptr;
}

// Edits (insert, delete, replace a byte; case ignored) between two short names.
std::size_t NameDistance(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // One row of the edit table is reused. On entry to pass i, row[j] is the distance from the
        // first i-1 bytes of a to the first j bytes of b; diagonal keeps the old row[j-1], which
        // the inner loop has already overwritten. For "ab" and "b" the row goes from 0 1 to 1 1
        // and then 2 1, so the distance is 1.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// "; did you mean 'NAME'?" for the nearest name within two edits, else "".
std::string Suggestion(std::string_view given, const std::vector<std::string>& names) {
    // Names run to 25 bytes: anything much longer is no slip of the keyboard.
    if (given.size() > 32) return {};
    const std::string* best = nullptr;
    // Starting one past the limit lets the strict comparison below accept distances up to 2.
    std::size_t bestDistance = 3;
    for (const auto& name : names) {
        const std::size_t distance = NameDistance(given, name);
        // A tie keeps the earlier name, so the order of the list matters. The length test stops a
        // two-byte name from being offered when both bytes differ: distance 2 is not below 2. The
        // floor of 2 still lets a one-byte name through at distance 1.
        if (distance < bestDistance && distance < std::max<std::size_t>(name.size(), 2)) {
            best = &name;
            bestDistance = distance;
        }
    }
    return best ? "; did you mean '" + *best + "'?" : std::string();
}

// Every key that takes a value: the fields' names, EditN, the options' names,
// then the table's own keys.
std::vector<std::string> KeyNames() {
    std::vector<std::string> names;
    for (const auto& row : kFieldTable) names.emplace_back(row.name);
    for (const auto& row : kFieldTable) names.push_back("Edit" + std::to_string(FieldNumber(row.field)));
    for (const auto& row : kOptionTable) names.emplace_back(row.name);
    for (const auto& row : kRdsOptionTable) names.emplace_back(row.name);
    for (const TokenRow& row : kTokenTable)
        if (!IsFamily(row) && !TakesNoValue(row)) names.emplace_back(row.key);
    return names;
}

std::string ItemChoices(int count) {
    std::string choices;
    for (int item = 0; item < count; ++item) {
        if (item > 0) choices += item + 1 == count ? " or " : ", ";
        choices += std::to_string(item);
    }
    return choices;
}

ParsedToken Refused(std::string whyNot) { return {std::nullopt, std::move(whyNot)}; }

// Expects a row that took this key in RowForKey: the field and option lookups below are
// dereferenced without a test on that ground. A success holds a step and an empty message, a
// refusal a message and no step.
ParsedToken ParseValue(const TokenRow& row, std::string_view key, std::string_view value) {
    const std::string shownKey = PrintableText(key, 60);
    const auto not_ = [&] { return ", not '" + PrintableText(value, 60) + "'"; };
    switch (row.kind) {
    // The text is kept as given, even if empty or not a number; it is read when an action uses the
    // field.
    case TokenKind::SetField: return {SetField{*FieldFromName(key), std::string(value)}, {}};
    case TokenKind::SetOption: {
        if (const auto rds = RdsOptionFromName(key)) {
            // A fresh RdsParams serves as scratch space: setting the option there checks the value
            // without regard to a session's other options, and formatting it back gives the
            // canonical text that SetRdsValue keeps.
            RdsParams params;
            if (auto whyNot = SetRdsOption(params, *rds, value)) return Refused(std::move(*whyNot));
            return {SetRdsValue{*rds, FormatRdsOption(params, *rds)}, {}};
        }
        const Option option = *OptionFromName(key);
        auto parsed = ParseOptionValue(option, value);
        if (parsed.value) return {SetOption{option, *parsed.value}, {}};
        return Refused(std::move(parsed.whyNot));
    }
    case TokenKind::Select: {
        const int count = row.group->itemCount;
        // The range check comes before the number is turned into an enumerator. A group other than
        // kTypeGroup is taken as the occluder group, so a third group would need its own branch.
        if (const auto n = ParseNumber<int>(value, 0, count - 1)) {
            if (row.group == &kTypeGroup) return {SelectType{*StimulusTypeFromItem(*n)}, {}};
            return {SelectOccluder{*OccluderShapeFromItem(*n)}, {}};
        }
        return Refused(shownKey + " takes " + ItemChoices(count) + not_());
    }
    case TokenKind::Press:
    case TokenKind::DrawRds: return Refused(shownKey + " takes no value");
    case TokenKind::SaveMap:
        if (value.empty()) return Refused(shownKey + " takes a file name");
        return {SaveRdsMap{row.map, row.side, std::string(value)}, {}};
    case TokenKind::Save:
        if (value.empty()) return Refused(shownKey + " takes a file name");
        return {SaveImage{row.side, std::string(value)}, {}};
    case TokenKind::RandomState:
        // The bounds span the whole type, so too large a number is caught by from_chars:
        // 4294967296 overflows and is refused rather than wrapped to 0.
        if (const auto n = ParseNumber<std::uint32_t>(value, 0, UINT32_MAX)) return {SetRandomState{*n}, {}};
        return Refused(shownKey + " takes a whole number 0 … 4294967295" + not_());
    }
    return Refused("no field or option named '" + shownKey + "'");
}

// Gives the first row of the kind that also satisfies the predicate, which tells apart rows
// sharing a kind, such as the left and right saves.
template <typename Matches>
const TokenRow& FindRow(TokenKind kind, Matches&& matches) {
    for (const TokenRow& row : kTokenTable)
        if (row.kind == kind && matches(row)) return row;
    // Every step has its row: the table's own test holds it so.
    return kTokenTable.front();
}

std::string Padded(std::string_view text, std::size_t width) {
    std::string out(text);
    if (out.size() < width) out.append(width - out.size(), ' ');
    return out;
}

std::string ItemRange(const SelectionGroup& group) { return "0-" + std::to_string(group.itemCount - 1); }

struct HelpEntry {
    std::string tokens;
    std::vector<std::string> lines;
};

// One entry a row, what it does said by its kind; the buttons, side by side
// in the table, share one entry.
std::vector<HelpEntry> HelpEntries() {
    std::vector<HelpEntry> entries;
    for (std::size_t i = 0; i < kTokenTable.size(); ++i) {
        const TokenRow& row = kTokenTable[i];
        const std::string key(row.key);
        const std::string token = row.value.empty() ? key : key + "=" + std::string(row.value);
        switch (row.kind) {
        case TokenKind::SetField:
            entries.push_back({token,
                               {"set a field to TEXT, taken as given; NAME is the field's",
                                "name below, or EditN with N its number (1-" + std::to_string(kFieldCount) + ")"}});
            break;
        case TokenKind::Select:
            entries.push_back({token,
                               {"select item N (" + ItemRange(*row.group) + ") of \"" +
                                std::string(row.group->caption) + "\"; redraws by type if it moved"}});
            break;
        case TokenKind::Press: {
            // Depends on the buttons being neighbours in the table: the entry opened by the first
            // is then still entries.back(), and later ones extend it. Keys a and b with captions X
            // and Y give the tokens "a, b" and the line press "X", "Y". A button row placed
            // elsewhere would open a second entry.
            const bool follows = i > 0 && kTokenTable[i - 1].kind == TokenKind::Press;
            if (!follows) entries.push_back({"", {"press "}});
            HelpEntry& entry = entries.back();
            entry.tokens += (follows ? ", " : "") + key;
            entry.lines.front() += (follows ? ", \"" : "\"") + std::string(row.button) + "\"";
            break;
        }
        case TokenKind::Save:
            entries.push_back({token,
                               {"write the " + std::string(row.side == ImageSide::Left ? "left" : "right") +
                                " image as a BMP file to FILE"}});
            break;
        case TokenKind::RandomState:
            entries.push_back({token, {"set the random state (0-4294967295) before the next action"}});
            break;
        case TokenKind::SetOption:
            entries.push_back({token, {"set an option (below) for the actions after it"}});
            break;
        case TokenKind::DrawRds:
            entries.push_back({token,
                               {"paint the research random-dot pair from the rds-... options",
                                "alone (docs/rds.md); no field, no random state"}});
            break;
        case TokenKind::SaveMap: {
            const std::string eye = row.side == ImageSide::Left ? "left" : "right";
            if (row.map == RdsMap::Luminance)
                entries.push_back({token,
                                   {"write the " + eye + " eye's luminance (linear light) of the last",
                                    "draw-rds as a greyscale PFM file to FILE"}});
            else
                entries.push_back({token,
                                   {"write the " + eye + " eye's disparity of the last draw-rds as a",
                                    "greyscale PFM file to FILE; inf: seen by this eye only"}});
            break;
        }
        }
    }
    return entries;
}

}  // namespace

ParsedToken ParseToken(std::string_view token) {
    // Splitting at the first '=' leaves later ones in the value: "Edit1=a=b" sets the text "a=b".
    const auto equals = token.find('=');
    if (equals == std::string_view::npos) {
        for (const TokenRow& row : kTokenTable) {
            if (row.kind == TokenKind::Press && row.key == token) return {row.press, {}};
            if (row.kind == TokenKind::DrawRds && row.key == token) return {DrawRds{}, {}};
        }
        std::vector<std::string> names;
        for (const TokenRow& row : kTokenTable)
            if (TakesNoValue(row)) names.emplace_back(row.key);
        // Keys that take a value are offered with their '=', so leaving it out counts as one edit:
        // "Edit3" is at distance 1 from "Edit3=" and can get that suggestion. Names without a
        // value come first and win ties.
        for (auto& name : KeyNames()) names.push_back(name + "=");
        return Refused("no action named '" + PrintableText(token, 60) + "'" + Suggestion(token, names));
    }
    const std::string_view key = token.substr(0, equals);
    if (const TokenRow* row = RowForKey(key)) return ParseValue(*row, key, token.substr(equals + 1));
    return Refused("no field or option named '" + PrintableText(key, 60) + "'" + Suggestion(key, KeyNames()));
}

// The key is written in its table form, so a field set through EditN comes out under the field's
// name. Field texts and file names are appended unchanged.
std::string FormatToken(const Step& step) {
    return std::visit(
        [](const auto& s) -> std::string {
            using T = std::decay_t<decltype(s)>;
            const auto keyed = [](const TokenRow& row, const std::string& value) {
                return std::string(row.key) + "=" + value;
            };
            if constexpr (std::is_same_v<T, SetField>) {
                return std::string(FieldName(s.field)) + "=" + s.text;
            } else if constexpr (std::is_same_v<T, SelectType>) {
                return keyed(FindRow(TokenKind::Select, [](const TokenRow& r) { return r.group == &kTypeGroup; }),
                             std::to_string(ItemNumber(s.item)));
            } else if constexpr (std::is_same_v<T, SelectOccluder>) {
                return keyed(FindRow(TokenKind::Select, [](const TokenRow& r) { return r.group == &kOccluderGroup; }),
                             std::to_string(ItemNumber(s.item)));
            } else if constexpr (std::is_same_v<T, Press>) {
                return std::string(FindRow(TokenKind::Press, [&](const TokenRow& r) { return r.press == s; }).key);
            } else if constexpr (std::is_same_v<T, SaveImage>) {
                return keyed(FindRow(TokenKind::Save, [&](const TokenRow& r) { return r.side == s.side; }), s.fileName);
            } else if constexpr (std::is_same_v<T, SetRandomState>) {
                return keyed(FindRow(TokenKind::RandomState, [](const TokenRow&) { return true; }),
                             std::to_string(s.value));
            } else if constexpr (std::is_same_v<T, SetOption>) {
                return std::string(OptionName(s.option)) + "=" + FormatOptionValue(s.option, s.value);
            } else if constexpr (std::is_same_v<T, DrawRds>) {
                return std::string(FindRow(TokenKind::DrawRds, [](const TokenRow&) { return true; }).key);
            } else if constexpr (std::is_same_v<T, SetRdsValue>) {
                return std::string(RdsOptionName(s.option)) + "=" + s.text;
            } else {
                // Takes what is left, SaveRdsMap. A new Step alternative needs a branch above this
                // one, or it ends here and fails to compile unless it has side, map and fileName.
                return keyed(
                    FindRow(TokenKind::SaveMap, [&](const TokenRow& r) { return r.side == s.side && r.map == s.map; }),
                    s.fileName);
            }
        },
        step);
}

std::string TokenListText(std::string_view indent) {
    constexpr std::size_t kWidth = 18;
    const std::string pad(kWidth + 1, ' ');
    std::string text;
    for (const HelpEntry& entry : HelpEntries()) {
        // A token of 18 bytes still fits, followed by one space. A longer one gets a line to
        // itself, and its explanation starts on the next line at the usual column, 19 past the
        // indent.
        if (entry.tokens.size() > kWidth) {
            text += std::string(indent) + entry.tokens + "\n";
            for (const std::string& line : entry.lines) text += std::string(indent) + pad + line + "\n";
            continue;
        }
        for (std::size_t i = 0; i < entry.lines.size(); ++i)
            text += std::string(indent) + (i == 0 ? Padded(entry.tokens, kWidth) + " " : pad) + entry.lines[i] + "\n";
    }
    return text;
}

// The buttons' entry already joins its keys with ", ", so they read here as separate names in one
// flat list.
std::string TokenNamesText() {
    std::string text;
    for (const HelpEntry& entry : HelpEntries()) text += (text.empty() ? "" : ", ") + entry.tokens;
    return text;
}

}  // namespace stereopair
