#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "stimulus/script.h"

namespace stereopair {

struct BatchScript {
    std::vector<Step> steps;
    bool helpRequested = false;
};

// The whole text of a script file ("-" being standard input), or nothing
// with the reason.
using ScriptReader = std::function<std::optional<std::string>(const std::string& name, std::string& whyNot)>;
std::optional<std::string> ReadScriptFile(const std::string& name, std::string& whyNot);

// The steps the arguments name, tokens and --script files left to right, or
// the reason they cannot run (nothing runs then).
std::variant<BatchScript, ScriptError> ParseBatchArguments(const std::vector<std::string>& arguments,
                                                           const ScriptReader& readScript = ReadScriptFile);

// Starts as the window does (default fields, random state 0, the start-up
// pair), then runs the steps. A failing step writes the error box's text as
// one line to `errors` and the run goes on. Returns 0, or 1 if a step failed.
int RunBatchScript(const BatchScript& script, std::ostream& errors);

extern const char* const kBatchUsage;

}  // namespace stereopair
