#pragma once

#include <cstdint>

namespace stereopair {

// a / b rounded to the nearest integer, an exact half to the even neighbour.
// Computed on integers, so every half is seen exactly and any pair of 32-bit
// operands is safe. Throws
// DivisionByZeroError when b is 0.
std::int64_t RoundHalfEven(std::int32_t a, std::int32_t b);

}  // namespace stereopair
