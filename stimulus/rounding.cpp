/*
 * Divides in 64 bits, so that negating or doubling a 32-bit operand cannot overflow, then corrects
 * the truncated quotient from its remainder.
 */
#include "rounding.h"

#include "errors.h"

namespace stereopair {

std::int64_t RoundHalfEven(std::int32_t numerator, std::int32_t denominator) {
    if (denominator == 0) throw DivisionByZeroError();
    std::int64_t a = numerator;
    std::int64_t b = denominator;
    if (b < 0) {
        a = -a;
        b = -b;
    }
    std::int64_t q = a / b;  // truncated towards zero
    std::int64_t r = a % b;  // same sign as a
    const std::int64_t twice = 2 * (r < 0 ? -r : r);
    // -7 / 2 truncates to q = -3 with r = -1: an exact half on an odd q, so q moves to -4.
    if (twice > b || (twice == b && (q % 2 != 0))) q += (r < 0 ? -1 : 1);
    return q;
}

}  // namespace stereopair
