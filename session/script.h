#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "session.h"
#include "tokens.h"

namespace stereopair {

// A script file holds one token per line. A line that could not carry its
// token as it stands (a line feed or a carriage return in a field text or a
// file name) is written with a leading "\" and the escapes "\\", "\n" and
// "\r"; no token starts with "\", so every other line means itself.
std::string ScriptLine(std::string_view token);

// A script that cannot run, with the reason (naming the file and line).
struct ScriptError {
    std::string reason;
};

// The longest line a script may use for a token, its line end not counted.
// It bounds what reading a script holds at once: one line, and a session's
// fields of at most this much each.
inline constexpr std::size_t kScriptLineLimit = std::size_t{4} << 20;  // 4 MiB

// Reads a script's text as it arrives in pieces, which may cut lines (and a
// carriage return from its line feed) anywhere, and hands over each line's
// step. Lines end at line feeds; a carriage return ending a line is dropped;
// blank lines and lines starting with "#" are skipped, whatever their length;
// every other line is one token as written, spaces kept, of at most
// kScriptLineLimit bytes. It holds at most one line at a time.
class ScriptParser {
public:
    // `name` is how errors name the script; `onStep` gets each step and its line number.
    using StepHandler = std::function<void(Step&& step, int line)>;
    ScriptParser(std::string name, StepHandler onStep);

    // The next piece of the text. False from the first line that cannot be
    // used on (error() says which); the pieces after it are not read.
    bool add(std::string_view piece);
    // The end of the text: what is left is the last line.
    bool finish();

    const std::optional<ScriptError>& error() const { return error_; }
    // The lines read to their end so far.
    int lineCount() const { return lineNumber_; }

private:
    void line(std::string_view text);

    std::string name_;
    StepHandler onStep_;
    std::string partial_;  // the start of a line the last piece cut
    bool overLong_ = false;
    int lineNumber_ = 0;
    std::optional<ScriptError> error_;
};

// The steps of a whole script's text, read as ScriptParser reads it; `lines`,
// if given, gets each step's line number.
std::variant<std::vector<Step>, ScriptError> ParseScript(std::string_view text, std::string_view name,
                                                         std::vector<int>* lines = nullptr);

}  // namespace stereopair
