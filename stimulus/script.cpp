/*
 * Translates script text into steps and steps back into text. ParseScript cuts the text into
 * lines, undoes their escapes and passes each token to ParseToken, stopping at the first one
 * refused. FormatToken and ScriptLine go the other way, and Recorder uses them to write a running
 * session as a script. Recorder keeps its own copy of the field texts, so before an action it
 * writes just the fields that changed since the last one. Once the sink refuses one of these
 * lines, recording stops for good.
 */
#include "script.h"

#include "errors.h"

#include <charconv>
#include <cstdint>
#include <utility>

namespace stereopair {

namespace {

// Decimal digits, nothing before or after them but a minus sign.
template <typename Int>
std::optional<Int> ParseNumber(std::string_view text, Int low, Int high) {
    if (text.empty()) return std::nullopt;
    Int value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test refuses trailing text: "2x" yields 2 but stops at the x. Numbers too large for
    // Int come back as an error in ec.
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
    return value;
}

// Searched by name in ParseToken and by value in FormatToken; a press without an entry here cannot
// be parsed and formats as an empty string.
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

    // The first equals sign ends the key, so a value may hold more of them: "save-left=a=b" names
    // the file "a=b".
    const auto equals = token.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = token.substr(0, equals);
    const std::string_view value = token.substr(equals + 1);

    // Field text is taken as it stands, empty or not; nothing here checks that it is a number.
    if (const auto field = FieldFromName(key)) return SetField{*field, std::string(value)};
    if (const auto option = OptionFromName(key)) {
        if (const auto parsed = ParseOptionValue(*option, value).value) return SetOption{*option, *parsed};
        return std::nullopt;
    }
    if (key == kTypeGroup.caption) {
        // The limits given to ParseNumber are the ones StimulusTypeFromItem tests, so its result
        // holds a value whenever n does.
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

// Gives a reason for option tokens alone; an empty result makes ParseScript report the line
// without one.
std::string TokenRefusalReason(std::string_view token) {
    const auto equals = token.find('=');
    if (equals == std::string_view::npos) return {};
    const auto option = OptionFromName(token.substr(0, equals));
    return option ? ParseOptionValue(*option, token.substr(equals + 1)).whyNot : std::string();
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
                return {};
            } else if constexpr (std::is_same_v<T, SaveImage>) {
                return (s.side == ImageSide::Left ? "save-left=" : "save-right=") + s.fileName;
            } else if constexpr (std::is_same_v<T, SetRandomState>) {
                return "state=" + std::to_string(s.value);
            } else {
                // Takes the alternative left over by the branches above, and compiles only if that
                // has `option` and `value` members.
                return std::string(OptionName(s.option)) + "=" + FormatOptionValue(s.option, s.value);
            }
        },
        step);
}

std::string ScriptLine(std::string_view token) {
    // Backslashes need no escaping here, because ParseScript undoes escapes only in a line that
    // begins with one.
    if (token.find_first_of("\n\r") == std::string_view::npos) return std::string(token);
    // The leading backslash marks the whole line as escaped: x=a, a line feed and b become
    // \x=a\nb.
    std::string line = "\\";
    for (const char c : token) {
        // Doubled so that a backslash followed by the letter n in the token is not read back as a
        // line feed.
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
        // Moves on to the character after the backslash; a backslash that ends the line has none
        // and is refused.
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

// Returns all the steps or the first error, never a partial list. After an error `lines` still
// holds the numbers added for the steps before it.
std::variant<std::vector<Step>, ScriptError> ParseScript(std::string_view text, std::string_view name,
                                                         std::vector<int>* lines) {
    std::vector<Step> steps;
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a line feed the rest of the text is dropped explicitly: npos + 1 wraps to 0,
        // which would remove nothing and loop forever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // The last line may end without a line feed, in a carriage return alone.
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;

        std::optional<std::string> token = std::string(line);
        if (line.front() == '\\') token = Unescape(line.substr(1));
        std::optional<Step> step = token ? ParseToken(*token) : std::nullopt;
        if (!step) {
            const std::string reason = token ? TokenRefusalReason(*token) : std::string();
            return ScriptError{std::string(name) + ":" + std::to_string(lineNumber) + ": cannot use '" +
                               PrintableText(line) + "'" + (reason.empty() ? "" : ": " + reason)};
        }
        steps.push_back(std::move(*step));
        if (lines) lines->push_back(lineNumber);
    }
    return steps;
}

// Starts from the default texts, so a replay must also start with its fields at their defaults.
Recorder::Recorder(LineSink& sink) : sink_(sink), recordedFields_(DefaultFieldTexts()) {}

// A refusal here is returned to the caller and does not mark the recorder as stopped. The comment
// is not escaped, so it must be a single line.
bool Recorder::begin(std::string_view comment, std::string& whyNot) {
    return sink_.writeLine("# " + std::string(comment), whyNot);
}

void Recorder::beforeAction(const Session& session, const Step& action) {
    // Changed fields go out ahead of the action that reads them. Several edits to one field
    // between two actions leave one line, with the last text.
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

void Recorder::write(const std::string& token) {
    // After a refused line nothing more is written, so the script does not go on with a step left
    // out.
    if (stopped_) return;
    std::string whyNot;
    if (sink_.writeLine(ScriptLine(token), whyNot)) return;
    stopped_ = true;
    stopReason_ = whyNot;
}

// Hands the reason out once and clears it; stopped_ stays set.
std::optional<std::string> Recorder::takeStopReason() { return std::exchange(stopReason_, std::nullopt); }

}  // namespace stereopair
