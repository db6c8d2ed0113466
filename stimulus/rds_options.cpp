/*
 * Turns text or numbers into fields of RdsParams and back, guided by the option's row in
 * kRdsOptionTable. SetRdsOption picks a parser by the row's kind, checks the row's limits and
 * hands the value to a Store function; SetRdsOptionNumber skips the parsing but rounds fractional
 * values to the same nine decimals. The Store functions check nothing, so a value must pass its
 * row before it reaches them, and a refusal leaves the parameters untouched. Both setters return
 * nullopt on success and the refusal's text otherwise.
 */
#include "rds_options.h"

#include <cmath>

#include "errors.h"

// Numbers are kept as the nearest double to a decimal with at most nine
// decimals, so formatting a value gives back the text that set it and both
// directions are plain integer arithmetic and one correctly rounded
// division on every platform.

namespace stereopair {

namespace {

constexpr std::uint64_t kScale = 1000000000;  // nine decimals

// The nearest double to units / 10^9.
double FromNanos(std::int64_t nanos) { return static_cast<double>(nanos) / static_cast<double>(kScale); }

// A zero is kept without its sign, so "-0" and "0" set the same bytes.
double Signed(bool negative, std::int64_t nanos) {
    return negative && nanos != 0 ? -FromNanos(nanos) : FromNanos(nanos);
}

// Far beyond any range; 10^9 times it, and the fraction, still fit in the nanos' word.
constexpr std::uint64_t kWholeLimit = 1000000000;

// Decimal text: an optional sign, digits, an optional point and digits.
std::optional<double> ParseDecimal(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::uint64_t whole = 0;
    std::size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        whole = whole * 10 + static_cast<std::uint64_t>(text[i] - '0');
        // Tested after each digit, so whole stays at or below 10^10 + 9 and cannot wrap, however
        // long the text is.
        if (whole > kWholeLimit) return std::nullopt;
    }
    std::uint64_t fraction = 0;
    std::size_t places = 0;
    bool roundUp = false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        // Nine decimals are kept and the tenth decides the rounding. Later ones are still read, so
        // that a stray character after them is refused.
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits, ++places) {
            if (places < 9)
                fraction = fraction * 10 + static_cast<std::uint64_t>(text[i] - '0');
            else if (places == 9)
                roundUp = text[i] >= '5';
        }
    }
    // A digit on either side of the point is enough: "5." and ".5" pass, "." does not, nor does
    // text with something left over, such as "1e3".
    if (digits == 0 || i != text.size()) return std::nullopt;
    // Pads the decimals to nine: ".25" gives 25 with two places, then 250000000.
    for (std::size_t p = places; p < 9; ++p) fraction *= 10;
    // The rounding may carry into the whole part: "0.9999999996" gives 999999999 + 1 = 10^9 nanos,
    // which is 1. The sign is applied afterwards, so halves go away from zero.
    const std::uint64_t nanos = whole * kScale + fraction + (roundUp ? 1 : 0);
    return Signed(negative, static_cast<std::int64_t>(nanos));
}

std::optional<std::uint64_t> ParseWhole(std::string_view text) {
    // 2^64 - 1 has 20 digits; leading zeros count towards the limit too.
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tests whether v * 10 + d would pass 2^64 - 1 without computing it, since the product
        // itself could wrap.
        if (v > (18446744073709551615ull - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

// Rounds to whole nanos and writes those as integers. 0.05 is 50000000 nanos: the whole part is 0,
// the fraction is padded to "050000000", and cutting its trailing zeros gives "0.05". The nanos
// must fit 64 bits, which is why ShownNumber brings larger values down first.
std::string FormatNumber(double v) {
    const bool negative = v < 0;
    const auto nanos = static_cast<std::uint64_t>(std::floor(std::fabs(v) * static_cast<double>(kScale) + 0.5));
    std::string text = std::to_string(nanos / kScale);
    std::uint64_t fraction = nanos % kScale;
    if (fraction != 0) {
        std::string digits = std::to_string(fraction);
        digits.insert(0, 9 - digits.size(), '0');
        while (digits.back() == '0') digits.pop_back();
        text += "." + digits;
    }
    if (negative && nanos != 0) text.insert(text.begin(), '-');
    return text;
}

// A number as a refusal quotes it; far outside every range, or too small
// for nine decimals to tell from 0, in powers of ten.
std::string ShownNumber(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "infinity" : "-infinity";
    if (v == 0 || (std::fabs(v) >= 5e-10 && std::fabs(v) < 1e9)) return FormatNumber(v);
    // Scales to one digit before the point and keeps six decimals: 1234567890123 becomes
    // 1.234568e12.
    double m = std::fabs(v);
    int exponent = 0;
    while (m >= 10) m /= 10, ++exponent;
    while (m < 1) m *= 10, --exponent;
    m = std::floor(m * 1e6 + 0.5) / 1e6;
    if (m >= 10) m /= 10, ++exponent;  // 9.9999999e9 as 1e10, not 10e9
    std::string text(v < 0 ? "-" : "");
    text += FormatNumber(m);
    text += 'e';
    text += std::to_string(exponent);
    return text;
}

// The high end is allowed in every row; only the low end can be open, as for rds-density, which
// refuses 0 and takes 1.
bool InRange(const RdsOptionRow& row, double v) {
    return (row.lowOpen ? v > row.low : v >= row.low) && v <= row.high;
}

// Stops at the first empty name, so empty text matches nothing and gives -1.
int NameIndex(const RdsOptionRow& row, std::string_view text) {
    for (std::size_t i = 0; i < row.names.size() && !row.names[i].empty(); ++i)
        if (row.names[i] == text) return static_cast<int>(i);
    return -1;
}

std::string Refusal(const RdsOptionRow& row, std::string_view shown) {
    return std::string(row.name) + " is " + RdsOptionValuesText(row) + ", not '" + PrintableText(shown, 80) + "'";
}

// Stores a value already known to be allowed.
void StoreWhole(RdsParams& p, RdsOption option, std::uint64_t v) {
    // The narrowing casts lose nothing as long as callers check wholeHigh first: for frame and
    // lifetime it lies within 32 bits.
    switch (option) {
    case RdsOption::Seed: p.seed = v; break;
    case RdsOption::Frame: p.frame = static_cast<std::uint32_t>(v); break;
    case RdsOption::Lifetime: p.lifetime = static_cast<std::uint32_t>(v); break;
    default: break;
    }
}

// i is the name's place in the row and is mostly cast straight to the enum, so the table's names
// must stand in the order of the enumerators.
void StoreName(RdsParams& p, RdsOption option, int i) {
    switch (option) {
    case RdsOption::Dots: p.dots = static_cast<RdsDots>(i); break;
    case RdsOption::DotShape: p.dotShape = static_cast<RdsDotShape>(i); break;
    case RdsOption::Polarity: p.polarity = static_cast<RdsPolarity>(i); break;
    case RdsOption::Target: p.target = static_cast<RdsTarget>(i); break;
    case RdsOption::Fixation: p.fixation = static_cast<RdsFixation>(i); break;
    // Only the flag changes; targetSize keeps its last number, which RdsTargetSize then ignores.
    case RdsOption::TargetSize: p.targetSizeAuto = true; break;
    case RdsOption::Gamma: p.gamma = i == 0 ? rds::GammaKind::Srgb : rds::GammaKind::Linear; break;
    default: break;
    }
}

void StoreNumber(RdsParams& p, RdsOption option, double v) {
    switch (option) {
    case RdsOption::DotSize: p.dotSize = v; break;
    case RdsOption::Density: p.density = v; break;
    case RdsOption::Background: p.background = v; break;
    case RdsOption::Contrast: p.contrast = v; break;
    case RdsOption::Disparity: p.disparity = v; break;
    case RdsOption::BackgroundDisparity: p.backgroundDisparity = v; break;
    // A number must also switch off the automatic size, or it would go unread; Gamma below
    // switches to Power for the same reason.
    case RdsOption::TargetSize: p.targetSizeAuto = false, p.targetSize = v; break;
    case RdsOption::TargetX: p.targetX = v; break;
    case RdsOption::TargetY: p.targetY = v; break;
    case RdsOption::Correlation: p.correlation = v; break;
    case RdsOption::Border: p.border = v; break;
    case RdsOption::Gamma: p.gamma = rds::GammaKind::Power, p.gammaExponent = v; break;
    default: break;
    }
}

}  // namespace

std::optional<RdsOption> RdsOptionFromName(std::string_view name) {
    for (const RdsOptionRow& row : kRdsOptionTable)
        if (row.name == name) return row.option;
    return std::nullopt;
}

std::optional<std::string> SetRdsOption(RdsParams& params, RdsOption option, std::string_view text) {
    const RdsOptionRow& row = RdsOptionInfo(option);
    switch (row.kind) {
    case RdsValueKind::Whole:
        if (const auto v = ParseWhole(text); v && *v <= row.wholeHigh) {
            StoreWhole(params, option, *v);
            return std::nullopt;
        }
        break;
    case RdsValueKind::Named:
    case RdsValueKind::NamedOrNumber:
        // Names are tried first. With NamedOrNumber, text that matches none goes on to the decimal
        // parser, so rds-gamma takes both "linear" and "2.2".
        if (const int i = NameIndex(row, text); i >= 0) {
            StoreName(params, option, i);
            return std::nullopt;
        }
        if (row.kind == RdsValueKind::Named) break;
        [[fallthrough]];
    case RdsValueKind::Number:
        // The range is tested on the rounded value: for rds-density "1.0000000004" becomes 1 and
        // passes, while "0.0000000004" becomes 0 and is refused.
        if (const auto v = ParseDecimal(text); v && InRange(row, *v)) {
            StoreNumber(params, option, *v);
            return std::nullopt;
        }
        break;
    }
    return Refusal(row, text);
}

std::optional<std::string> SetRdsOptionNumber(RdsParams& params, RdsOption option, double value) {
    const RdsOptionRow& row = RdsOptionInfo(option);
    const std::string shown = ShownNumber(value);
    // NaN and infinity have to stop here, before the casts to integers below.
    if (!std::isfinite(value)) return Refusal(row, shown);
    if (row.kind == RdsValueKind::Named) return Refusal(row, shown);
    if (row.kind == RdsValueKind::Whole) {
        // Every double from 2^64 up is out of range; below, a whole double is exact.
        if (value < 0 || value >= 18446744073709551616.0 || std::floor(value) != value) return Refusal(row, shown);
        // The bounds just tested keep this cast defined; wholeHigh is then compared as an integer,
        // without rounding.
        const auto v = static_cast<std::uint64_t>(value);
        if (v > row.wholeHigh) return Refusal(row, shown);
        StoreWhole(params, option, v);
        return std::nullopt;
    }
    // Wider than every numeric range in the table, yet it holds the nanos to 10^16, so the cast
    // below fits.
    if (std::fabs(value) > 1e7) return Refusal(row, shown);
    const auto nanos = static_cast<std::int64_t>(std::floor(std::fabs(value) * static_cast<double>(kScale) + 0.5));
    // Goes through nanos as parsed text does, so 0.1 stores the same double whether it comes as
    // text or as a number.
    const double v = Signed(value < 0, nanos);
    if (!InRange(row, v)) return Refusal(row, shown);
    StoreNumber(params, option, v);
    return std::nullopt;
}

std::string FormatRdsOption(const RdsParams& p, RdsOption option) {
    const RdsOptionRow& row = RdsOptionInfo(option);
    // The reverse of StoreName: the enum's value is the index into the row's names.
    const auto name = [&row](auto v) { return std::string(row.names[static_cast<std::size_t>(v)]); };
    switch (option) {
    case RdsOption::Seed: return std::to_string(p.seed);
    case RdsOption::Frame: return std::to_string(p.frame);
    case RdsOption::Lifetime: return std::to_string(p.lifetime);
    case RdsOption::Dots: return name(p.dots);
    case RdsOption::DotSize: return FormatNumber(p.dotSize);
    case RdsOption::DotShape: return name(p.dotShape);
    case RdsOption::Density: return FormatNumber(p.density);
    case RdsOption::Polarity: return name(p.polarity);
    case RdsOption::Background: return FormatNumber(p.background);
    case RdsOption::Contrast: return FormatNumber(p.contrast);
    case RdsOption::Disparity: return FormatNumber(p.disparity);
    case RdsOption::BackgroundDisparity: return FormatNumber(p.backgroundDisparity);
    case RdsOption::Target: return name(p.target);
    case RdsOption::TargetSize: return p.targetSizeAuto ? "auto" : FormatNumber(p.targetSize);
    case RdsOption::TargetX: return FormatNumber(p.targetX);
    case RdsOption::TargetY: return FormatNumber(p.targetY);
    case RdsOption::Correlation: return FormatNumber(p.correlation);
    case RdsOption::Fixation: return name(p.fixation);
    case RdsOption::Border: return FormatNumber(p.border);
    case RdsOption::Gamma:
        // A power is written as its bare exponent, which SetRdsOption reads back as a number and
        // so as GammaKind::Power.
        return p.gamma == rds::GammaKind::Srgb     ? "srgb"
               : p.gamma == rds::GammaKind::Linear ? "linear"
                                                   : FormatNumber(p.gammaExponent);
    }
    return {};
}

std::string RdsOptionValuesText(const RdsOptionRow& row) {
    std::string names;
    for (std::size_t i = 0; i < row.names.size() && !row.names[i].empty(); ++i) {
        // The last name gets " or " before it, the others a comma. In mixed, black, white, black
        // sees white following and takes the comma; white sees the empty end and takes " or ".
        if (i > 0) names += (i + 1 < row.names.size() && !row.names[i + 1].empty()) ? ", " : " or ";
        names += row.names[i];
    }
    const std::string number = "a number " + std::string(row.lowOpen ? "over " : "") + FormatNumber(row.low) +
                               (row.lowOpen ? " up to " : " … ") + FormatNumber(row.high);
    switch (row.kind) {
    case RdsValueKind::Whole: return "a whole number 0 … " + std::to_string(row.wholeHigh);
    case RdsValueKind::Number: return number;
    case RdsValueKind::Named: return names;
    // For rds-gamma this reads "srgb or linear or a number 1 … 4".
    case RdsValueKind::NamedOrNumber: return names + " or " + number;
    }
    return {};
}

std::string RdsOptionNameList() {
    std::string list;
    for (const RdsOptionRow& row : kRdsOptionTable) {
        if (!list.empty()) list += ", ";
        list += row.name;
    }
    return list;
}

}  // namespace stereopair
