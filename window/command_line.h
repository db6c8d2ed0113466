#pragma once

#include <optional>
#include <string>
#include <vector>

// The program's own options. Everything else is left for Qt's.
struct CommandLine {
    bool help = false;
    std::optional<std::string> recordFile;
    std::vector<std::string> rest;  // the program's name first, then what Qt may take
    std::optional<std::string> error;
};

// Takes --record FILE (or --record=FILE) and --help out of the arguments.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

extern const char* const kWindowUsage;
