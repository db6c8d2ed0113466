#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "export/standard_descriptors.h"
#include "tools/batch_script.h"

namespace {

// The usage on standard output; a failure to write it (a full disk, a closed
// pipe) is a failure of the run.
int PrintUsage() {
    std::cout << stereopair::BatchUsage() << std::flush;
    if (std::cout && std::fflush(stdout) == 0) return 0;
    std::cerr << "stereopair-batch: cannot write the usage: " << std::strerror(errno) << '\n';
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    stereopair::OpenStandardDescriptors();
    try {
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        const auto parsed = stereopair::ParseBatchArguments(arguments);
        if (const auto* error = std::get_if<stereopair::ScriptError>(&parsed)) {
            // One line that says why; the whole usage would bury it.
            std::cerr << "stereopair-batch: " << error->reason << '\n';
            return 2;
        }
        const auto& script = std::get<stereopair::BatchScript>(parsed);
        if (script.helpRequested) return PrintUsage();
        return stereopair::RunBatchScript(script, std::cerr);
    } catch (const std::bad_alloc&) {
        std::cerr << "stereopair-batch: out of memory\n";
        return 2;
    }
}
