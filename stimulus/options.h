#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace stereopair {

// Settings of a session that the window never shows: each default paints
// what the window paints.
enum class Option { Square, DisparitySplit, ImageSize, Checks };
inline constexpr int kOptionCount = 4;

// The dense pair's square and flank cells: black and cyan / black and red,
// or black and white like the background.
enum class SquareMarking { Marked = 0, Plain = 1 };
// How a disparity d is parted between the images: both by RoundHalfEven(d / 2)
// (so only even steps), or -floor(d / 2) left and d - floor(d / 2) right.
enum class DisparitySplit { Halves = 0, Exact = 1 };
// Whether an action refuses values that cannot make a proper stimulus.
enum class Checks { Window = 0, Strict = 1 };

// An option's value as one number: for an option with named values, the
// value's place in its row's list; for a number, the number itself.
using OptionValue = std::int32_t;

enum class OptionKind { Named, WholeNumber };

struct OptionRow {
    Option option;
    std::string_view name;
    OptionKind kind;
    std::array<std::string_view, 2> values;  // Named: the values, the default first
    OptionValue low, high;                   // the values allowed, both kinds
    OptionValue defaultValue;
    std::string_view summary;  // what it does, for --help: one short line
};

inline constexpr int kDefaultImageSize = 300;

// The one table of the options, in their order.
inline constexpr std::array<OptionRow, kOptionCount> kOptionTable = {{
    {Option::Square, "square", OptionKind::Named, {"marked", "plain"}, 0, 1, 0,
     "plain: square and flanks black and white like the rest"},
    {Option::DisparitySplit, "disparity-split", OptionKind::Named, {"halves", "exact"}, 0, 1, 0,
     "exact: left -floor(d/2), right d - floor(d/2): odd d too"},
    {Option::ImageSize, "image-size", OptionKind::WholeNumber, {}, 16, 4096, kDefaultImageSize,
     "both images N x N; a new size makes them new and white"},
    {Option::Checks, "checks", OptionKind::Named, {"window", "strict"}, 0, 1, 0,
     "strict: refuse values that cannot make a proper stimulus"},
}};

constexpr std::size_t OptionIndex(Option option) { return static_cast<std::size_t>(option); }
constexpr const OptionRow& OptionInfo(Option option) { return kOptionTable[OptionIndex(option)]; }
constexpr std::string_view OptionName(Option option) { return OptionInfo(option).name; }

// A session's options, each at its default unless set.
struct Options {
    SquareMarking square = SquareMarking::Marked;
    DisparitySplit disparitySplit = DisparitySplit::Halves;
    int imageSize = kDefaultImageSize;
    Checks checks = Checks::Window;

    OptionValue value(Option option) const;
    // `value` must be allowed (OptionValueAllowed).
    void set(Option option, OptionValue value);
    bool operator==(const Options&) const = default;
};

std::optional<Option> OptionFromName(std::string_view name);

bool OptionValueAllowed(Option option, OptionValue value);

// The value as a token writes it: "plain", "600".
std::string FormatOptionValue(Option option, OptionValue value);

// The value a text names, or why it names none. Named values are matched
// exactly; a whole number is decimal digits only.
struct ParsedOptionValue {
    std::optional<OptionValue> value;
    std::string whyNot;
};
ParsedOptionValue ParseOptionValue(Option option, std::string_view text);

// What the option takes: "marked or plain", "a whole number 16 … 4096".
std::string OptionValuesText(const OptionRow& row);

// The names a front end accepts, for its messages.
std::string OptionNameList();
std::string UnknownOptionNameMessage(std::string_view shown);

}  // namespace stereopair
