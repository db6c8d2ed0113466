#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "window/save_names.h"

namespace stereopair::testing {

// Answers save dialogs from a list (an empty answer is a cancel) and
// remembers what each one was asked.
class ScriptedDialogs : public SaveDialogs {
public:
    struct Asked {
        ImageSide side;
        std::string proposed;
        bool operator==(const Asked&) const = default;
    };
    std::deque<std::optional<std::string>> answers;
    std::vector<Asked> asked;

    std::optional<std::string> askFileName(ImageSide side, const std::string& proposed) override {
        asked.push_back({side, proposed});
        if (answers.empty()) {
            ADD_FAILURE() << "a save dialog nobody expected";
            return std::nullopt;
        }
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

inline void PrintTo(const ScriptedDialogs::Asked& asked, std::ostream* out) {
    *out << (asked.side == ImageSide::Left ? "left" : "right") << " proposing '" << asked.proposed << "'";
}

}  // namespace stereopair::testing
