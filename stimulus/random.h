#pragma once

#include <cstddef>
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

inline constexpr std::uint32_t kRandomMultiplier = 134775813u;

// 0 ... n - 1 from the next state of the linear congruential generator.
inline std::uint32_t RandomBelow(RandomState& state, std::uint32_t n) {
    state.value = state.value * kRandomMultiplier + 1u;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(state.value) * n) >> 32);
}

// What RandomBelow(n) makes of a state it has just stepped to.
constexpr std::uint32_t BelowFromState(std::uint32_t state, std::uint32_t n) {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(state) * n) >> 32);
}

// Some number of the generator's steps taken at once: x -> multiplier x +
// increment (mod 2^32), as every step is. Each step waits for the one
// before it; streams that start a jump apart can be stepped side by side.
struct RandomJump {
    std::uint32_t multiplier = 1;
    std::uint32_t increment = 0;

    constexpr std::uint32_t operator()(std::uint32_t state) const { return multiplier * state + increment; }
    // This jump, then `next`.
    constexpr RandomJump then(RandomJump next) const {
        return {next.multiplier * multiplier, next.multiplier * increment + next.increment};
    }
};

// `steps` steps, by repeated squaring of one step.
constexpr RandomJump JumpOf(std::uint64_t steps) {
    RandomJump result;
    RandomJump power{kRandomMultiplier, 1u};
    for (; steps != 0; steps >>= 1) {
        if (steps & 1) result = result.then(power);
        power = power.then(power);
    }
    return result;
}

// Streams stepped side by side: enough for the widest vectors of 32-bit
// lanes in use, and a few vectors' worth on narrower ones.
inline constexpr std::size_t kRandomLanes = 16;

// out[k] = RandomBelow(state, n) for k = 0 ... count - 1, in that order, the
// state left where `count` serial draws leave it. `Out` must hold n - 1.
template <typename Out>
void DrawBelow(RandomState& state, std::uint32_t n, Out* out, std::size_t count) {
    constexpr std::size_t kLanes = kRandomLanes;
    constexpr RandomJump kStep = JumpOf(1);
    constexpr RandomJump kLaneJump = JumpOf(kLanes);
    std::uint32_t lanes[kLanes];
    lanes[0] = kStep(state.value);
    for (std::size_t l = 1; l < kLanes; ++l) lanes[l] = kStep(lanes[l - 1]);
    // A power of two takes the state's top bits, which vectorises better than
    // the 64-bit product and is the same number.
    const bool powerOfTwo = (n & (n - 1)) == 0;
    int shift = 32;
    for (std::uint32_t m = n; m > 1; m >>= 1) --shift;
    std::size_t k = 0;
    if (powerOfTwo && n > 1) {
        for (; k + kLanes <= count; k += kLanes)
            for (std::size_t l = 0; l < kLanes; ++l) {
                out[k + l] = static_cast<Out>(lanes[l] >> shift);
                lanes[l] = kLaneJump(lanes[l]);
            }
    } else {
        for (; k + kLanes <= count; k += kLanes)
            for (std::size_t l = 0; l < kLanes; ++l) {
                out[k + l] = static_cast<Out>(BelowFromState(lanes[l], n));
                lanes[l] = kLaneJump(lanes[l]);
            }
    }
    for (std::size_t l = 0; k + l < count; ++l) out[k + l] = static_cast<Out>(BelowFromState(lanes[l], n));
    state.value = JumpOf(count)(state.value);
}

}  // namespace stereopair
