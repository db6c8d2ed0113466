#include <iostream>
#include <string>
#include <vector>

#include "tools/batch_script.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto parsed = stereopair::ParseBatchArguments(arguments);
    if (const auto* error = std::get_if<stereopair::ScriptError>(&parsed)) {
        std::cerr << "stereopair-batch: " << error->reason << '\n' << stereopair::kBatchUsage;
        return 2;
    }
    const auto& script = std::get<stereopair::BatchScript>(parsed);
    if (script.helpRequested) {
        std::cout << stereopair::kBatchUsage;
        return 0;
    }
    return stereopair::RunBatchScript(script, std::cerr);
}
