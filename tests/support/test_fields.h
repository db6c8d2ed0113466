#pragma once

#include <array>
#include <string>
#include <vector>

#include "stimulus/fields.h"
#include "stimulus/painters.h"

namespace stereopair::testing {

// Field texts as the window holds them at start, with a log of every read
// (by field number).
class TestFields : public FieldSource {
public:
    TestFields() : texts_(DefaultFieldTexts()) {}

    TestFields& set(Field field, std::string text) {
        texts_[FieldIndex(field)] = std::move(text);
        return *this;
    }
    TestFields& set(int editNumber, std::string text) { return set(*FieldFromNumber(editNumber), std::move(text)); }

    std::string fieldText(Field field) const override {
        reads_.push_back(FieldNumber(field));
        return texts_[FieldIndex(field)];
    }
    std::string text(int editNumber) const { return texts_.at(static_cast<std::size_t>(editNumber - 1)); }

    const std::vector<int>& reads() const { return reads_; }
    void clearReads() { reads_.clear(); }

private:
    std::array<std::string, kFieldCount> texts_;
    mutable std::vector<int> reads_;
};

// Working storage for tests that call the painters directly.
PainterScratch& Scratch();

}  // namespace stereopair::testing
