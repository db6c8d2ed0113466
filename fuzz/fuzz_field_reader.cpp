// The field reader against a second decoder written plainly from the rules:
// both must accept the same texts and give the same values, and a rejected
// text must raise the conversion error quoting it unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "stimulus/errors.h"
#include "stimulus/fields.h"

namespace {

using stereopair::ParseIntegerText;

[[noreturn]] void Fail(std::string_view text, const char* what) {
    std::fprintf(stderr, "field reader mismatch (%s) on %zu bytes\n", what, text.size());
    std::abort();
}

bool IsDigitIn(char c, std::string_view digits) { return digits.find(c) != std::string_view::npos; }

// Deliberately naive: no shared code, no clever overflow handling, only
// string operations and a 64-bit accumulator on at most ten digits.
std::optional<std::int32_t> SimpleDecode(std::string_view t) {
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);

    bool hex = false;
    if (t.starts_with("0x") || t.starts_with("0X")) {
        hex = true;
        t.remove_prefix(2);
    } else if (t.starts_with("$") || t.starts_with("x") || t.starts_with("X")) {
        hex = true;
        t.remove_prefix(1);
    }
    bool negative = false;
    if (!hex && (t.starts_with("+") || t.starts_with("-"))) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    if (t.empty()) return std::nullopt;
    const std::string_view allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
    for (char c : t)
        if (!IsDigitIn(c, allowed)) return std::nullopt;
    while (t.size() > 1 && t.front() == '0') t.remove_prefix(1);

    if (hex) {
        if (t.size() > 8) return std::nullopt;
        const auto bits = static_cast<std::uint32_t>(std::stoul(std::string(t), nullptr, 16));
        return static_cast<std::int32_t>(bits);
    }
    if (t.size() > 10) return std::nullopt;
    std::int64_t value = std::stoll(std::string(t));
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const auto expected = SimpleDecode(text);
    const auto actual = ParseIntegerText(text);
    if (expected.has_value() != actual.has_value()) Fail(text, "accept/reject");
    if (expected && *expected != *actual) Fail(text, "value");

    try {
        const std::int32_t read = stereopair::ReadIntegerField(text);
        if (!actual || read != *actual) Fail(text, "ReadIntegerField accepted");
    } catch (const stereopair::ConversionError& e) {
        if (actual) Fail(text, "ReadIntegerField rejected");
        if (e.message() != "'" + text + "' は数値ではありません") Fail(text, "message");
        if (stereopair::ErrorBoxText(e.message()) != e.message() + ".") Fail(text, "error box text");
    }

    // Every accepted value reads back from its own decimal and hexadecimal forms.
    if (actual) {
        char hexText[16];
        std::snprintf(hexText, sizeof hexText, "$%08X", static_cast<unsigned>(static_cast<std::uint32_t>(*actual)));
        if (ParseIntegerText(std::to_string(*actual)) != actual) Fail(text, "decimal round trip");
        if (ParseIntegerText(hexText) != actual) Fail(text, "hexadecimal round trip");
    }
    return 0;
}
