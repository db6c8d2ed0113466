#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rds.h"

namespace stereopair {

// The `rds-…` options: one row each, so a front end, the session and the
// batch tool read names, values and defaults from here alone.

enum class RdsValueKind {
    Whole,          // decimal digits only: seed, frame, lifetime
    Number,         // decimal text, at most nine decimals kept
    Named,          // one of the row's names
    NamedOrNumber,  // one of the row's names, or a number
};

struct RdsOptionRow {
    RdsOption option;
    std::string_view name;
    RdsValueKind kind;
    std::array<std::string_view, 4> names;  // Named, NamedOrNumber: "" ends the list
    double low, high;                       // numbers; Whole uses wholeHigh
    bool lowOpen;                           // the low end itself refused
    std::uint64_t wholeHigh;
    std::string_view defaultText;
    std::string_view summary;  // for --help: one short line
};

inline constexpr std::array<RdsOptionRow, kRdsOptionCount> kRdsOptionTable = {{
    {RdsOption::Seed, "rds-seed", RdsValueKind::Whole, {}, 0, 0, false, 18446744073709551615ull, "0",
     "the dots' random seed"},
    {RdsOption::Frame, "rds-frame", RdsValueKind::Whole, {}, 0, 0, false, 4294967295ull, "0",
     "the frame of dynamic noise"},
    {RdsOption::Lifetime, "rds-lifetime", RdsValueKind::Whole, {}, 0, 0, false, 2147483647ull, "1",
     "frames a dot lives before it is placed anew; 0: never"},
    {RdsOption::Dots, "rds-dots", RdsValueKind::Named, {"scattered", "lattice"}, 0, 0, false, 0, "scattered",
     "scattered: continuous positions; lattice: one cell per dot"},
    {RdsOption::DotSize, "rds-dot-size", RdsValueKind::Number, {}, 0.5, 256, false, 0, "2",
     "a square dot's side, a round dot's diameter, in px"},
    {RdsOption::DotShape, "rds-dot-shape", RdsValueKind::Named, {"square", "round"}, 0, 0, false, 0, "square",
     "the dots' shape"},
    {RdsOption::Density, "rds-density", RdsValueKind::Number, {}, 0, 1, true, 0, "0.5",
     "dots' area over the image's; lattice: a cell's chance of a dot"},
    {RdsOption::Polarity, "rds-polarity", RdsValueKind::Named, {"mixed", "black", "white"}, 0, 0, false, 0,
     "mixed", "mixed: half dark, half light"},
    {RdsOption::Background, "rds-background", RdsValueKind::Number, {}, 0, 1, false, 0, "0.5",
     "the background's luminance, linear light"},
    {RdsOption::Contrast, "rds-contrast", RdsValueKind::Number, {}, 0, 1, false, 0, "1",
     "a dot's luminance is background x (1 +- contrast)"},
    {RdsOption::Disparity, "rds-disparity", RdsValueKind::Number, {}, -4096, 4096, false, 0, "4",
     "the target's disparity from the background's, px; negative: near"},
    {RdsOption::BackgroundDisparity, "rds-background-disparity", RdsValueKind::Number, {}, -4096, 4096, false, 0,
     "0", "the background's disparity (a pedestal), px"},
    {RdsOption::Target, "rds-target", RdsValueKind::Named, {"square", "disc", "none"}, 0, 0, false, 0, "square",
     "the target's shape"},
    {RdsOption::TargetSize, "rds-target-size", RdsValueKind::NamedOrNumber, {"auto"}, 0, 4096, true, 0, "auto",
     "the square's side, the disc's diameter, px; auto: a third"},
    {RdsOption::TargetX, "rds-target-x", RdsValueKind::Number, {}, -4096, 4096, false, 0, "0",
     "the target's centre right of the image's, px"},
    {RdsOption::TargetY, "rds-target-y", RdsValueKind::Number, {}, -4096, 4096, false, 0, "0",
     "the target's centre below the image's, px"},
    {RdsOption::Correlation, "rds-correlation", RdsValueKind::Number, {}, -1, 1, false, 0, "1",
     "fraction of dots matched; negative: matched inverted"},
    {RdsOption::Fixation, "rds-fixation", RdsValueKind::Named, {"none", "cross", "dot", "nonius"}, 0, 0, false, 0,
     "none", "a mark at the centre with zero disparity"},
    {RdsOption::Border, "rds-border", RdsValueKind::Number, {}, 0, 2048, false, 0, "0",
     "a frame of zero disparity around the image, px"},
    {RdsOption::Gamma, "rds-gamma", RdsValueKind::NamedOrNumber, {"srgb", "linear"}, 1, 4, false, 0, "srgb",
     "luminance to 8 bits: srgb, linear or a power 1 ... 4"},
}};

constexpr const RdsOptionRow& RdsOptionInfo(RdsOption option) {
    return kRdsOptionTable[static_cast<std::size_t>(option)];
}

std::optional<RdsOption> RdsOptionFromName(std::string_view name);

// Sets one option from its text, as a token or a front end gives it. On a
// refusal the parameters are left as they were and the reason comes back:
// "rds-density is a number over 0 up to 1, not '2'".
std::optional<std::string> SetRdsOption(RdsParams& params, RdsOption option, std::string_view text);

// Sets one option from a number, as a front end's numeric argument gives it;
// named values are refused. A whole-number option takes only whole numbers
// (a seed above 2^53 is best given as text), a number keeps nine decimals.
std::optional<std::string> SetRdsOptionNumber(RdsParams& params, RdsOption option, double value);

// The value as SetRdsOption takes it back: "lattice", "0.05", "auto".
std::string FormatRdsOption(const RdsParams& params, RdsOption option);

// What the option takes: "a number over 0 up to 1", "scattered or lattice".
std::string RdsOptionValuesText(const RdsOptionRow& row);

// The names a front end accepts, for its messages.
std::string RdsOptionNameList();

}  // namespace stereopair
