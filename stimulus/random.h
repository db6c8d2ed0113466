#pragma once

#include <cstdint>

namespace stereopair {

// The one pseudo-random source: 0 at start, never reseeded.
struct RandomState {
    std::uint32_t value = 0;
};

// 0 ... n - 1 from the next state of the linear congruential generator.
inline std::uint32_t RandomBelow(RandomState& state, std::uint32_t n) {
    state.value = state.value * 134775813u + 1u;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(state.value) * n) >> 32);
}

}  // namespace stereopair
