#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace stereopair {

// The one pseudo-random source: 0 at start, never reseeded.
struct RandomState {
    std::uint32_t value = 0;
};

// A random state a caller gives as a number: 0 to 4294967295.
constexpr std::optional<std::uint32_t> RandomStateFromNumber(long long number) {
    if (number < 0 || number > 4294967295LL) return std::nullopt;
    return static_cast<std::uint32_t>(number);
}

// `value` as the caller wrote it.
inline std::string RandomStateOutOfRangeMessage(std::string_view value) {
    return "the random state must be 0 to 4294967295, not " + std::string(value);
}

// 0 ... n - 1 from the next state of the linear congruential generator.
inline std::uint32_t RandomBelow(RandomState& state, std::uint32_t n) {
    state.value = state.value * 134775813u + 1u;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(state.value) * n) >> 32);
}

}  // namespace stereopair
