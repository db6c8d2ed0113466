#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace stereopair {

// One step of a batch run: what a person does in the window, in order.
struct SetField {
    int editNumber;
    std::string text;
};
struct SelectType {
    int item;
};
struct SelectOccluder {
    int item;
};
enum class Press { DrawJulesz, DrawSparse, DrawOccluder, DrawAll };
struct SaveImage {
    bool left;
    std::string fileName;
};
struct SetRandomState {
    std::uint32_t value;
};
using BatchStep = std::variant<SetField, SelectType, SelectOccluder, Press, SaveImage, SetRandomState>;

struct BatchScript {
    std::vector<BatchStep> steps;
    bool helpRequested = false;
};

// The steps the arguments name, or the reason they cannot run (nothing runs then).
struct ScriptError {
    std::string reason;
};
std::variant<BatchScript, ScriptError> ParseBatchScript(const std::vector<std::string>& arguments);

// Starts as the window does (default fields, random state 0, the start-up
// pair), then runs the steps. A failing step writes the error box's text as
// one line to `errors` and the run goes on. Returns 0, or 1 if a step failed.
int RunBatchScript(const BatchScript& script, std::ostream& errors);

extern const char* const kBatchUsage;

}  // namespace stereopair
