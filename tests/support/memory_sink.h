#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "session/recorder.h"

namespace stereopair::testing {

// Keeps a record's lines in memory; every write from the `failFrom`-th line
// on (counting from 0) fails, saying `reason`.
class MemorySink : public LineSink {
public:
    explicit MemorySink(std::size_t failFrom = SIZE_MAX, std::string reason = "disk full")
        : failFrom_(failFrom), reason_(std::move(reason)) {}

    std::vector<std::string> lines;
    int attempts = 0;

    bool writeLine(std::string_view line, std::string& whyNot) override {
        ++attempts;
        if (lines.size() >= failFrom_) {
            whyNot = reason_;
            return false;
        }
        lines.emplace_back(line);
        return true;
    }

private:
    std::size_t failFrom_;
    std::string reason_;
};

}  // namespace stereopair::testing
