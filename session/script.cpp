/*
 * Converts between Step values and their one-line text tokens, for reading scripts and for writing
 * them. On the way in, ScriptParser gathers lines from pieces of any size, undoes escapes, and
 * hands each parsed step with its line number to a handler, stopping for good at the first error.
 * On the way out, Recorder turns field changes and actions into tokens, escapes them and passes
 * them to a LineSink. ParseToken and FormatToken are opposites and have to change together, as do
 * ScriptLine and Unescape.
 */
#include "script.h"

#include "stimulus/errors.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <utility>
#include <vector>

namespace stereopair {

namespace {

// Decimal digits, nothing before or after them but a minus sign.
template <typename Int>
std::optional<Int> ParseNumber(std::string_view text, Int low, Int high) {
    if (text.empty()) return std::nullopt;
    Int value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so "12x" parses as 12 and is refused
    // only by the end check. A number too large for Int comes back as an error code, not as a
    // wrapped value.
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
    return value;
}

// Read in both directions: a Press without a row here cannot be parsed, and FormatToken gives an
// empty string for it.
constexpr std::pair<std::string_view, Press> kPresses[] = {
    {"draw-julesz", Press::DrawJulesz},
    {"draw-sparse", Press::DrawSparse},
    {"draw-occluder", Press::DrawOccluder},
    {"draw-all", Press::DrawAll},
};

}  // namespace

std::optional<Step> ParseToken(std::string_view token) {
    for (const auto& [name, press] : kPresses)
        if (token == name) return press;

    // The first "=" splits the token, so a value may contain more of them: "save-left=a=b" has the
    // key "save-left" and the value "a=b".
    const auto equals = token.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = token.substr(0, equals);
    const std::string_view value = token.substr(equals + 1);

    // Field text is taken as it is, even when empty, so a token with a field's name as its key is
    // never refused.
    if (const auto field = FieldFromName(key)) return SetField{*field, std::string(value)};
    if (const auto option = OptionFromName(key)) {
        if (const auto parsed = ParseOptionValue(*option, value).value) return SetOption{*option, *parsed};
        return std::nullopt;
    }
    if (key == kTypeGroup.caption) {
        // The range check comes first because the item lookup is dereferenced unchecked; each
        // number from 0 to itemCount - 1 must map to an item.
        if (const auto n = ParseNumber<int>(value, 0, kTypeGroup.itemCount - 1)) return SelectType{*StimulusTypeFromItem(*n)};
    } else if (key == kOccluderGroup.caption) {
        if (const auto n = ParseNumber<int>(value, 0, kOccluderGroup.itemCount - 1))
            return SelectOccluder{*OccluderShapeFromItem(*n)};
    } else if (key == "state") {
        if (const auto n = ParseNumber<std::uint32_t>(value, 0, UINT32_MAX)) return SetRandomState{*n};
    } else if ((key == "save-left" || key == "save-right") && !value.empty()) {
        return SaveImage{key == "save-left" ? ImageSide::Left : ImageSide::Right, std::string(value)};
    }
    return std::nullopt;
}

namespace {

// Edits (insert, delete, replace a byte; case ignored) between two short names.
std::size_t NameDistance(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // One row of the edit-distance table is enough: after pass i, row[j] is the distance between
    // the first i bytes of a and the first j bytes of b. Swapped letters count as two edits, so
    // "tpye" is 2 away from "type".
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saved before it is overwritten, because the next column needs the previous pass's
            // value as its diagonal.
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
    // Starting at 3 with a strict comparison admits distances 0 to 2, and on a tie the earlier
    // name in the list wins.
    std::size_t bestDistance = 3;
    for (const auto& name : names) {
        const std::size_t distance = NameDistance(given, name);
        // The length test keeps a two-byte name from being offered when both of its bytes would
        // have to change.
        if (distance < bestDistance && distance < std::max<std::size_t>(name.size(), 2)) {
            best = &name;
            bestDistance = distance;
        }
    }
    return best ? "; did you mean '" + *best + "'?" : std::string();
}

std::vector<std::string> KeyNames() {
    std::vector<std::string> names;
    for (const auto& row : kFieldTable) names.emplace_back(row.name);
    for (const auto& row : kFieldTable) names.push_back("Edit" + std::to_string(FieldNumber(row.field)));
    for (const auto& row : kOptionTable) names.emplace_back(row.name);
    for (const char* name : {"type", "occluder", "state", "save-left", "save-right"}) names.emplace_back(name);
    return names;
}

// A count of 3 gives "0, 1 or 2"; a count of 1 gives just "0".
std::string ItemChoices(int count) {
    std::string choices;
    for (int item = 0; item < count; ++item) {
        if (item > 0) choices += item + 1 == count ? " or " : ", ";
        choices += std::to_string(item);
    }
    return choices;
}

}  // namespace

// Returns an empty string for a token that ParseToken accepts. The branches below rely on that:
// they know the token was refused and only work out which part was at fault, so they must follow
// any change to ParseToken's rules.
std::string TokenRefusalReason(std::string_view token) {
    if (ParseToken(token)) return {};
    const std::string shown = PrintableText(token, 60);
    const auto equals = token.find('=');
    if (equals == std::string_view::npos) {
        std::vector<std::string> names;
        for (const auto& [name, press] : kPresses) names.emplace_back(name);
        // The "=" is part of the suggested name, so a bare "type" is one edit away from "type="
        // and the hint shows what was left out.
        for (auto& name : KeyNames()) names.push_back(name + "=");
        return "no action named '" + shown + "'" + Suggestion(token, names);
    }
    const std::string_view key = token.substr(0, equals);
    const std::string_view value = token.substr(equals + 1);
    const std::string shownKey = PrintableText(key, 60);
    if (const auto option = OptionFromName(key)) return ParseOptionValue(*option, value).whyNot;
    if (key == kTypeGroup.caption || key == kOccluderGroup.caption) {
        const int count = key == kTypeGroup.caption ? kTypeGroup.itemCount : kOccluderGroup.itemCount;
        return shownKey + " takes " + ItemChoices(count) + ", not '" + PrintableText(value, 60) + "'";
    }
    if (key == "state") return "state takes a whole number 0 … 4294967295, not '" + PrintableText(value, 60) + "'";
    // Only an empty value gets here, since ParseToken takes any other file name.
    if (key == "save-left" || key == "save-right") return shownKey + " takes a file name";
    for (const auto& [name, press] : kPresses)
        if (key == name) return shownKey + " takes no value";
    return "no field or option named '" + shownKey + "'" + Suggestion(key, KeyNames());
}

std::string FormatToken(const Step& step) {
    return std::visit(
        [](const auto& s) -> std::string {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, SetField>) {
                return std::string(FieldName(s.field)) + "=" + s.text;
            } else if constexpr (std::is_same_v<T, SelectType>) {
                return std::string(kTypeGroup.caption) + "=" + std::to_string(ItemNumber(s.item));
            } else if constexpr (std::is_same_v<T, SelectOccluder>) {
                return std::string(kOccluderGroup.caption) + "=" + std::to_string(ItemNumber(s.item));
            } else if constexpr (std::is_same_v<T, Press>) {
                for (const auto& [name, press] : kPresses)
                    if (press == s) return std::string(name);
                // Reached only when the press has no row in kPresses.
                return {};
            } else if constexpr (std::is_same_v<T, SaveImage>) {
                return (s.side == ImageSide::Left ? "save-left=" : "save-right=") + s.fileName;
            } else if constexpr (std::is_same_v<T, SetRandomState>) {
                return "state=" + std::to_string(s.value);
            } else {
                return std::string(OptionName(s.option)) + "=" + FormatOptionValue(s.option, s.value);
            }
        },
        step);
}

// A token without line breaks is written unchanged, its backslashes included. One with a break
// gets a leading backslash to mark the line as escaped, and then its own backslashes are doubled
// too: a, newline, b becomes \a\nb. A carriage return also counts as a break, because the parser
// would drop one at the end of a line.
std::string ScriptLine(std::string_view token) {
    if (token.find_first_of("\n\r") == std::string_view::npos) return std::string(token);
    std::string line = "\\";
    for (const char c : token) {
        if (c == '\\') line += "\\\\";
        else if (c == '\n') line += "\\n";
        else if (c == '\r') line += "\\r";
        else line += c;
    }
    return line;
}

namespace {

// The token of an escaped line (without its leading "\"), or nothing when an
// escape is not one of the three.
std::optional<std::string> Unescape(std::string_view escaped) {
    std::string token;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '\\') {
            token += escaped[i];
            continue;
        }
        // Steps onto the character after the backslash, so a doubled backslash is used up as a
        // pair; a lone one at the end is an error.
        if (++i == escaped.size()) return std::nullopt;
        switch (escaped[i]) {
        case '\\': token += '\\'; break;
        case 'n': token += '\n'; break;
        case 'r': token += '\r'; break;
        default: return std::nullopt;
        }
    }
    return token;
}

}  // namespace

ScriptParser::ScriptParser(std::string name, StepHandler onStep) : name_(std::move(name)), onStep_(std::move(onStep)) {}

// Pieces may be cut anywhere, even inside a line; the unfinished tail waits in partial_ for the
// next call. After an error the rest of the input is ignored and each later call returns false.
bool ScriptParser::add(std::string_view piece) {
    while (!error_ && !piece.empty()) {
        const auto end = piece.find('\n');
        const std::string_view part = piece.substr(0, end);
        piece.remove_prefix(end == std::string_view::npos ? piece.size() : end + 1);
        // One byte past the limit, for a carriage return that the line end drops.
        const std::size_t room = kScriptLineLimit + 1 - std::min(partial_.size(), kScriptLineLimit + 1);
        // Bytes beyond the room are dropped, so this flag is what remembers that the line was too
        // long.
        if (part.size() > room) overLong_ = true;
        if (end == std::string_view::npos) {
            partial_.append(part.substr(0, room));
            break;
        }
        // A line that lies whole within one piece is parsed in place, without a copy.
        if (partial_.empty() && !overLong_) {
            line(part);
        } else {
            partial_.append(part.substr(0, room));
            line(partial_);
            partial_.clear();
        }
        overLong_ = false;
    }
    return !error_;
}

// Call once after the last piece: it handles a final line that has no newline, which add would
// otherwise leave waiting.
bool ScriptParser::finish() {
    if (!error_ && (!partial_.empty() || overLong_)) line(partial_);
    partial_.clear();
    overLong_ = false;
    return !error_;
}

void ScriptParser::line(std::string_view text) {
    // Blank lines and comments count too, so the numbers in messages match the text.
    ++lineNumber_;
    // Comments are skipped before the length check, so one longer than the limit is no error.
    if (text.empty() || text.front() == '#') return;
    if (text.ends_with('\r')) text.remove_suffix(1);
    if (text.empty()) return;
    const auto where = [&] { return name_ + ":" + std::to_string(lineNumber_) + ": "; };
    if (overLong_ || text.size() > kScriptLineLimit) {
        error_ = ScriptError{where() + "the line is longer than 4 MiB (" + std::to_string(kScriptLineLimit) + " bytes)"};
        return;
    }
    std::optional<std::string> token = std::string(text);
    if (text.front() == '\\') token = Unescape(text.substr(1));
    std::optional<Step> step = token ? ParseToken(*token) : std::nullopt;
    if (!step) {
        // A bad escape leaves no token to explain, so the message then ends after the quoted line.
        const std::string reason = token ? TokenRefusalReason(*token) : std::string();
        error_ = ScriptError{where() + "cannot use '" + PrintableText(text) + "'" + (reason.empty() ? "" : ": " + reason)};
        return;
    }
    // Steps are delivered as they are read; an error further down does not take back those already
    // handed over.
    onStep_(std::move(*step), lineNumber_);
}

// On an error the steps read so far are discarded, but their numbers stay in lines. Numbers are
// appended, so lines must start empty for its entries to match the steps by index.
std::variant<std::vector<Step>, ScriptError> ParseScript(std::string_view text, std::string_view name,
                                                         std::vector<int>* lines) {
    std::vector<Step> steps;
    ScriptParser parser(std::string(name), [&](Step&& step, int line) {
        steps.push_back(std::move(step));
        if (lines) lines->push_back(line);
    });
    if (!parser.add(text) || !parser.finish()) return *parser.error();
    return steps;
}

// Starting from the default texts means a field is recorded only once it differs from its default.
Recorder::Recorder(LineSink& sink) : sink_(sink), recordedFields_(DefaultFieldTexts()) {}

// A failure here goes back to the caller and does not stop the recorder, unlike one in write.
bool Recorder::begin(std::string_view comment, std::string& whyNot) {
    return sink_.writeLine("# " + std::string(comment), whyNot);
}

// Fields are compared only when an action comes, so several edits in between become one line with
// the final text. They are written before the action so that a replay has the same fields in place
// when it runs.
void Recorder::beforeAction(const Session& session, const Step& action) {
    for (int n = 1; n <= kFieldCount; ++n) {
        const Field field = *FieldFromNumber(n);
        std::string& recorded = recordedFields_[FieldIndex(field)];
        if (session.field(field) == recorded) continue;
        recorded = session.field(field);
        write(FormatToken(SetField{field, recorded}));
    }
    write(FormatToken(action));
}

// A comment, so the replay skips it and fails at the same place by itself.
void Recorder::actionFailed(const Session&, const Step&, const ActionError& error) {
    if (stopped_) return;
    std::string whyNot;
    if (sink_.writeLine("# failed: " + PrintableText(ErrorBoxText(error.message())), whyNot)) return;
    stopped_ = true;
    stopReason_ = whyNot;
}

// The first failed write ends the recording: later tokens are dropped, which avoids a script with
// a gap in the middle.
void Recorder::write(const std::string& token) {
    if (stopped_) return;
    std::string whyNot;
    if (sink_.writeLine(ScriptLine(token), whyNot)) return;
    stopped_ = true;
    stopReason_ = whyNot;
}

// Hands over the reason once and clears it; stopped_ stays set, so recording does not resume.
std::optional<std::string> Recorder::takeStopReason() { return std::exchange(stopReason_, std::nullopt); }

}  // namespace stereopair
