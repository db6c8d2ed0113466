#pragma once

#include <array>
#include <string>
#include <vector>

#include "stimulus/fields.h"

namespace stereopair::testing {

// Field texts as the window holds them at start, with a log of every read.
class TestFields : public FieldSource {
public:
    TestFields() {
        for (std::size_t i = 0; i < texts_.size(); ++i) texts_[i] = std::string(kDefaultFieldTexts[i]);
    }

    TestFields& set(int editNumber, std::string text) {
        texts_.at(static_cast<std::size_t>(editNumber - 1)) = std::move(text);
        return *this;
    }

    std::string fieldText(int editNumber) const override {
        reads_.push_back(editNumber);
        return texts_.at(static_cast<std::size_t>(editNumber - 1));
    }

    const std::vector<int>& reads() const { return reads_; }
    void clearReads() { reads_.clear(); }

private:
    std::array<std::string, kFieldCount> texts_;
    mutable std::vector<int> reads_;
};

}  // namespace stereopair::testing
