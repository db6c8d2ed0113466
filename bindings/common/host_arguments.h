#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "arguments.h"
#include "refusals.h"
#include "tokens.h"
#include "stimulus/fields.h"
#include "stimulus/options.h"
#include "stimulus/selections.h"

namespace stereopair::bindings {

// A number a host read, owning how its language writes it.
struct HostNumber {
    std::optional<std::int64_t> whole;
    std::string shown;
    GivenNumber given() const { return {whole, shown}; }
};

// How a front end's language names its types in refusals.
struct HostWords {
    std::string_view text;         // "a str": what a named option's value must be
    std::string_view fieldKey;     // "an int from 1 to 14 or a name (str)"; "" reads any value but a text as a number
    std::string_view fieldText;    // "a str or an int"
    std::string_view optionValue;  // "an int or a str"
    bool namedValueIsText;         // a named option's value that is not a text is of the wrong type
};

// The arguments every front end takes alike (fields, field texts, items,
// the random state, options and their values), read once for all of them
// from a host: one front end's view of its language's values, which says
// what a value is and how it is written, and nothing about what to do with
// it. A Host has
//
//   using Value = ...;                         // a value as the front end holds it
//   static constexpr HostWords kWords;
//   bool isText(Value) const;                  // a string of the language
//   std::string text(Value, what) const;       // its bytes; refuses what is none
//   std::string quoted(Value, text) const;     // how a message quotes a text given
//   bool isNumber(Value) const;                // a value a number is read from
//   HostNumber number(Value, what) const;      // its value; refuses what is none
//   std::string typeName(Value) const;         // for "must be ..., not {typeName}"
//   Result textResult(std::string_view) const; // and the way back
//   Result wholeResult(std::int64_t) const;
//
// An option kind of its own (a real number, a 64-bit word) adds its case to
// ReadOptionValue and OptionResult, and the reader and result it needs to
// the hosts: nothing else changes.
template <typename Host>
class HostArguments {
public:
    using Value = typename Host::Value;

    explicit HostArguments(const Host& host) : host_(host) {}

    Field field(Value key) const {
        if (host_.isText(key)) {
            const std::string name = host_.text(key, "a field's name");
            return FieldByName(name, host_.quoted(key, name));
        }
        if (!Host::kWords.fieldKey.empty() && !host_.isNumber(key))
            Refuse(Refusal::FieldKeyType, {.expected = Host::kWords.fieldKey, .actual = host_.typeName(key)});
        return FieldByNumber(host_.number(key, "a field number").given());
    }

    // A field's new text: a text as given, or a whole number written in decimal.
    std::string fieldText(Value value) const {
        constexpr std::string_view what = "a field's text";
        if (host_.isText(value)) return host_.text(value, what);
        if (!host_.isNumber(value))
            Refuse(Refusal::WrongType,
                   {.what = what, .expected = Host::kWords.fieldText, .actual = host_.typeName(value)});
        return FieldTextFromNumber(host_.number(value, what).given());
    }

    // A token of a run, `what` and its place from 1 for refusals (CheckToken).
    Step token(Value token, std::string_view what, std::size_t position, std::string_view help) const {
        const std::string text = host_.text(token, what);
        return CheckToken(text, host_.quoted(token, text), position, help);
    }

    StimulusType typeItem(Value item) const { return TypeItem(host_.number(item, "an item").given()); }
    OccluderShape occluderItem(Value item) const { return OccluderItem(host_.number(item, "an item").given()); }
    std::uint32_t randomState(Value value) const {
        return RandomStateValue(host_.number(value, "the random state").given());
    }

    Option option(Value name) const {
        const std::string text = host_.text(name, "an option's name");
        return OptionByName(text, host_.quoted(name, text));
    }

    // A value by the name a token writes, or a number for an option that is
    // one; `what` is how refusals name the value.
    OptionValue optionValue(Option option, Value value, std::string_view what) const {
        const OptionRow& row = OptionInfo(option);
        if (host_.isText(value)) {
            const std::string text = host_.text(value, what);
            return OptionValueFromText(option, text, host_.quoted(value, text));
        }
        if (row.kind == OptionKind::Named && Host::kWords.namedValueIsText)
            Refuse(Refusal::WrongType, {.what = what, .expected = Host::kWords.text, .actual = host_.typeName(value)});
        if (!host_.isNumber(value))
            Refuse(Refusal::WrongType,
                   {.what = what, .expected = Host::kWords.optionValue, .actual = host_.typeName(value)});
        return OptionValueFromNumber(option, host_.number(value, what).given());
    }

    // An option's value as the host gives it back: a name as a text, a number as one.
    auto optionResult(Option option, OptionValue value) const {
        switch (OptionInfo(option).kind) {
        case OptionKind::WholeNumber: return host_.wholeResult(value);
        case OptionKind::Named: break;
        }
        return host_.textResult(FormatOptionValue(option, value));
    }

private:
    const Host& host_;
};

// Texts for some fields, by FieldIndex, gathered from the entries of a
// mapping: a field given twice, under two keys, is refused.
class FieldTexts {
public:
    void add(Field field, std::string keyShown, std::string text) {
        const std::size_t index = FieldIndex(field);
        if (texts_[index])
            Refuse(Refusal::FieldGivenTwice, {.value = keys_[index], .second = keyShown, .field = field});
        keys_[index] = std::move(keyShown);
        texts_[index] = std::move(text);
    }
    std::array<std::optional<std::string>, kFieldCount>& texts() { return texts_; }

private:
    std::array<std::optional<std::string>, kFieldCount> texts_;
    std::array<std::string, kFieldCount> keys_;
};

}  // namespace stereopair::bindings
