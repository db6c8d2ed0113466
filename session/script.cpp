/*
 * Converts between tokens and script lines, and turns text arriving in pieces into steps. add()
 * cuts at line feeds and keeps an unfinished tail in partial_; line() unescapes and parses each
 * complete line and passes its step to the handler. The first error is kept and ends all reading.
 * finish() must follow the last add(), or an unterminated last line is lost.
 */
#include "script.h"

#include <algorithm>
#include <utility>

#include "stimulus/errors.h"

namespace stereopair {

std::string ScriptLine(std::string_view token) {
    // Backslashes alone need no escaping: a\b stays as it is, but a\b, a line feed and c become
    // \a\\b\nc, the first backslash marking the line as escaped.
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

bool ScriptParser::add(std::string_view piece) {
    while (!error_ && !piece.empty()) {
        const auto end = piece.find('\n');
        const std::string_view part = piece.substr(0, end);
        piece.remove_prefix(end == std::string_view::npos ? piece.size() : end + 1);
        // One byte past the limit, for a carriage return that the line end drops.
        const std::size_t room = kScriptLineLimit + 1 - std::min(partial_.size(), kScriptLineLimit + 1);
        // Remembers that bytes were cut off. Without it, a line with a carriage return just past
        // the limit and more text after it would be stored up to that carriage return, lose it in
        // line() and pass as fitting.
        if (part.size() > room) overLong_ = true;
        if (end == std::string_view::npos) {
            partial_.append(part.substr(0, room));
            break;
        }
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

bool ScriptParser::finish() {
    // Text ending in a line feed leaves partial_ empty, so no extra line is counted.
    if (!error_ && (!partial_.empty() || overLong_)) line(partial_);
    partial_.clear();
    overLong_ = false;
    return !error_;
}

void ScriptParser::line(std::string_view text) {
    ++lineNumber_;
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
    // A bad escape gives an empty ParsedToken, which takes the same error path as a token
    // ParseToken refuses.
    ParsedToken parsed = token ? ParseToken(*token) : ParsedToken{};
    if (!parsed) {
        const std::string& reason = parsed.whyNot;
        error_ = ScriptError{where() + "cannot use '" + PrintableText(text) + "'" + (reason.empty() ? "" : ": " + reason)};
        return;
    }
    onStep_(std::move(*parsed.step), lineNumber_);
}

std::variant<std::vector<Step>, ScriptError> ParseScript(std::string_view text, std::string_view name,
                                                         std::vector<int>* lines) {
    std::vector<Step> steps;
    ScriptParser parser(std::string(name), [&](Step&& step, int line) {
        steps.push_back(std::move(step));
        if (lines) lines->push_back(line);
    });
    // A false return means error_ is set, so the dereference is valid. Steps gathered before the
    // error are dropped, but `lines` keeps their numbers.
    if (!parser.add(text) || !parser.finish()) return *parser.error();
    return steps;
}

}  // namespace stereopair
