/*
 * Holds the random generator's routes to one another and checks the half-to-even division.
 * RandomBelow, advancing a RandomState one step at a time, is the yardstick: its first draws are
 * pinned as literals, and JumpOf and DrawBelow must then reach the same states and values. The
 * rounding tests share no state with these; they run a table of quotients and the error for a zero
 * divisor.
 */
#include <gtest/gtest.h>

#include <vector>

#include "stimulus/errors.h"
#include "stimulus/random.h"
#include "stimulus/rounding.h"

namespace stereopair {
namespace {

// Each call starts from a new RandomState, so calls that differ only in n begin at the same state
// and can be compared draw by draw.
std::vector<std::uint32_t> Draws(std::uint32_t n, int count) {
    RandomState state;
    std::vector<std::uint32_t> draws;
    for (int i = 0; i < count; ++i) draws.push_back(RandomBelow(state, n));
    return draws;
}

TEST(RandomBelow, FirstDrawsFromStateZero) {
    EXPECT_EQ(Draws(2, 16), (std::vector<std::uint32_t>{0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}));
    // Agrees with the row for 2 above: the draws of 8 or more here (13, 10, 13) stand exactly
    // where that row has its ones.
    EXPECT_EQ(Draws(16, 16), (std::vector<std::uint32_t>{0, 0, 13, 3, 4, 10, 5, 2, 5, 6, 1, 7, 1, 13, 0, 4}));
}

// A jump of m steps is m steps, whatever the state; the generator's period
// is 2^32, so a jump of 2^32 steps changes nothing.
TEST(RandomJump, EqualsThatManySteps) {
    for (std::uint32_t start : {0u, 1u, 0x80000000u, 0xFFFFFFFFu, 123456789u}) {
        RandomState serial{start};
        std::uint64_t taken = 0;
        for (std::uint64_t steps : {0ull, 1ull, 2ull, 3ull, 15ull, 16ull, 17ull, 602ull, 1202ull, 100003ull}) {
            // The serial state is carried from one entry to the next and only the missing steps
            // are taken, 585 of them from 17 to 602, so the step counts must stay in ascending
            // order.
            for (; taken < steps; ++taken) RandomBelow(serial, 2);
            EXPECT_EQ(JumpOf(steps)(start), serial.value) << start << ", " << steps << " steps";
        }
        EXPECT_EQ(JumpOf(std::uint64_t{1} << 32)(start), start);
        EXPECT_NE(JumpOf((std::uint64_t{1} << 32) - 1)(start), start);
        EXPECT_EQ(JumpOf(5).then(JumpOf(7))(start), JumpOf(12)(start));
    }
}

// The lanes give the serial draws, value for value and in order, and leave
// the state where the serial draws leave it: every n the painters use and
// others, runs shorter than the lanes, one lane short or over, long runs.
template <typename Out>
void ExpectLanesEqualSerial(std::uint32_t n, std::uint32_t start, std::size_t count) {
    RandomState serial{start}, lanes{start};
    std::vector<Out> expected(count), actual(count + 1, Out{0x5A});
    for (Out& value : expected) value = static_cast<Out>(RandomBelow(serial, n));
    DrawBelow(lanes, n, actual.data(), count);
    actual.pop_back();
    ASSERT_EQ(actual, expected) << "n " << n << ", state " << start << ", " << count << " draws";
    EXPECT_EQ(lanes.value, serial.value) << "n " << n << ", state " << start << ", " << count << " draws";
}

TEST(DrawBelow, LanesEqualTheSerialDraws) {
    const std::size_t counts[] = {0, 1, 2, kRandomLanes - 1, kRandomLanes, kRandomLanes + 1, 3 * kRandomLanes + 7,
                                  5776, 45602, 181202, 1000003};
    for (std::uint32_t start : {0u, 1u, 777u, 0xFFFFFFFFu, 2654435769u})
        for (std::size_t count : counts) {
            // Draws below n reach n - 1 at most, so 256 is the largest n whose draws fit a byte.
            for (std::uint32_t n : {2u, 16u, 1u, 3u, 7u, 100u, 255u, 256u})
                ExpectLanesEqualSerial<std::uint8_t>(n, start, count);
            for (std::uint32_t n : {2u, 65536u, 1000u, 0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu})
                ExpectLanesEqualSerial<std::uint32_t>(n, start, count);
        }
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
    struct Case {
        std::int32_t a, b;
        std::int64_t expected;
    };
    // 300 / 8 = 37.5 goes up to 38 and 300 / 24 = 12.5 down to 12, both even. The last row is why
    // the result is 64 bits wide: -2^31 / -1 = 2^31 does not fit in 32.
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
