#pragma once

#include <cstdint>

namespace stereopair::rds {

// The random-dot painter's generator: counter-based, so any word is a pure
// function of where it is used (seed, stream, dot, generation, word) and a
// frame can be painted without painting the ones before it. docs/rds.md
// gives it exactly enough to reimplement.

// SplitMix64's output step: a bijection of 64-bit words.
constexpr std::uint64_t Mix64(std::uint64_t z) {
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// What a stream's words are for, in each surface's block of streams.
enum class Purpose : std::uint32_t {
    Phase = 0,   // when a dot is placed anew
    Shared = 1,  // the dot as both eyes have it, and whether it is shared
    Left = 2,    // a dot that is not shared, as the left eye has it
    Right = 3,   // ... and as the right eye has it
};

// A surface's streams: background 0, target 1, border 2.
constexpr std::uint32_t StreamOf(std::uint32_t surface, Purpose purpose) {
    return surface * 4u + static_cast<std::uint32_t>(purpose);
}

// The key of one stream under one seed.
constexpr std::uint64_t StreamKey(std::uint64_t seed, std::uint32_t stream) {
    return Mix64(seed ^ Mix64(0x5244535354524541ull + stream));
}

// The key of one dot in a stream.
constexpr std::uint64_t DotKey(std::uint64_t streamKey, std::uint64_t dot) { return Mix64(streamKey ^ dot); }

// Word `word` (0 ... 255) of a dot's generation `generation` (0 ... 2^32 - 1).
constexpr std::uint64_t DotWord(std::uint64_t dotKey, std::uint32_t generation, std::uint32_t word) {
    return Mix64(dotKey + ((static_cast<std::uint64_t>(generation) << 8) | word));
}

// 0 ... n - 1 from the high 32 bits of a word (n < 2^32).
constexpr std::uint64_t Below(std::uint32_t high, std::uint64_t n) {
    return (static_cast<std::uint64_t>(high) * n) >> 32;
}

}  // namespace stereopair::rds
