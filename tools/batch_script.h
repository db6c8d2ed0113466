#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "stimulus/script.h"

namespace stereopair {

// The most a script file may hold: room for ten million lines of 50 bytes.
// Past it the run stops before anything runs, as for any script that cannot
// be read.
inline constexpr std::size_t kScriptSizeLimit = std::size_t{512} << 20;  // 512 MiB

struct BatchScript {
    std::vector<Step> steps;
    // Where each step comes from: "FILE:LINE" for a script's line, "" for an argument.
    std::vector<std::string> origins;
    bool helpRequested = false;
};

// The whole text of a script file ("-" being standard input), or nothing
// with the reason: a file that cannot be opened or read to its end (a
// folder, say), or one larger than kScriptSizeLimit.
using ScriptReader = std::function<std::optional<std::string>(const std::string& name, std::string& whyNot)>;
std::optional<std::string> ReadScriptFile(const std::string& name, std::string& whyNot);

// The steps the arguments name, tokens and --script files left to right, or
// the reason they cannot run (nothing runs then).
std::variant<BatchScript, ScriptError> ParseBatchArguments(const std::vector<std::string>& arguments,
                                                           const ScriptReader& readScript = ReadScriptFile);

// Starts as the window does (default fields, random state 0, the start-up
// pair), then runs the steps. A failing step writes the error box's text as
// one line to `errors`, after the script's name and line if it came from
// one, and the run goes on. Returns 0, or 1 if a step failed.
int RunBatchScript(const BatchScript& script, std::ostream& errors);

// The usage text, the fields listed from the field table.
std::string BatchUsage();

}  // namespace stereopair
