/*
 * Fixes the number sequence of the random generator and the rounding of quotients, both of which
 * decide where painted pixels land. The tables hold exact results, so a change to either piece of
 * arithmetic shows up here directly.
 */
#include <gtest/gtest.h>

#include <vector>

#include "stimulus/errors.h"
#include "stimulus/random.h"
#include "stimulus/rounding.h"

namespace stereopair {
namespace {

// Every call starts from a fresh state, so sequences for different n come from the same underlying
// steps.
std::vector<std::uint32_t> Draws(std::uint32_t n, int count) {
    RandomState state;
    std::vector<std::uint32_t> draws;
    for (int i = 0; i < count; ++i) draws.push_back(RandomBelow(state, n));
    return draws;
}

TEST(RandomBelow, FirstDrawsFromStateZero) {
    EXPECT_EQ(Draws(2, 16), (std::vector<std::uint32_t>{0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}));
    // The draws below 2 are 1 exactly where these are 8 or more (13, 10 and 13), so both scale the
    // same state.
    EXPECT_EQ(Draws(16, 16), (std::vector<std::uint32_t>{0, 0, 13, 3, 4, 10, 5, 2, 5, 6, 1, 7, 1, 13, 0, 4}));
}

// 75 / 2 is 37.5 and goes up to 38, while 25 / 2 is 12.5 and goes down to 12. The result is 64
// bits wide because -2147483648 / -1 does not fit in 32.
TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
    struct Case {
        std::int32_t a, b;
        std::int64_t expected;
    };
    const Case cases[] = {
        {1, 2, 0},       {3, 2, 2},      {5, 2, 2},     {7, 2, 4},      {75, 2, 38},   {25, 2, 12},
        {-1, 2, 0},      {-5, 2, -2},    {-3, 2, -2},   {-4, 2, -2},    {4, 2, 2},     {1, 3, 0},
        {2, 3, 1},       {300, 8, 38},   {300, 24, 12}, {300, 40, 8},   {300, 120, 2}, {300, 200, 2},
        {300, 600, 0},   {300, 599, 1},  {300, 601, 0}, {300, -1, -300}, {300, -599, -1},
        {300, -600, 0},  {300, -601, 0}, {300, -200, -2},
        {2147483647, 2, 1073741824},     {-2147483647 - 1, 2, -1073741824},
        {-2147483647, 2, -1073741824},   {300, 2147483647, 0},            {300, -2147483647 - 1, 0},
        {-2147483647 - 1, -1, 2147483648LL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundHalfEven(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

TEST(RoundHalfEven, DivisionByZeroCarriesTheMessage) {
    try {
        RoundHalfEven(300, 0);
        FAIL() << "no error";
    } catch (const DivisionByZeroError& e) {
        EXPECT_STREQ(e.what(), "0 による浮動小数点数除算");
    }
}

}  // namespace
}  // namespace stereopair
