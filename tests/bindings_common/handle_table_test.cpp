/*
 * Checks the table that gives objects numbers which a calling language can hold in their place. A
 * number finds its object until it is removed or the table is cleared, and after that it is
 * reported as deleted. A number the table never gave out gets a different message, so the two
 * mistakes can be told apart.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "bindings/common/handle_table.h"

namespace stereopair::bindings {
namespace {

// Returns "found" when nothing is refused, so one comparison covers both outcomes.
std::string RefusalText(const HandleTable<int>& table, std::uint64_t number) {
    try {
        table.find(number);
    } catch (const Refused& refused) {
        return refused.message();
    }
    return "found";
}

TEST(HandleTable, NumbersFindTheirObjectUntilRemovedAndAreNeverGivenTwice) {
    HandleTable<int> table("stereopair.Session");
    const std::uint64_t first = table.add(std::make_unique<int>(1));
    const std::uint64_t second = table.add(std::make_unique<int>(2));
    EXPECT_NE(first, 0u);
    EXPECT_EQ(table.find(first), 1);
    EXPECT_EQ(table.find(second), 2);
    EXPECT_EQ(table.size(), 2u);

    EXPECT_TRUE(table.remove(first));
    EXPECT_FALSE(table.remove(first)) << "removing twice is no error";
    EXPECT_EQ(RefusalText(table, first), "this stereopair.Session has been deleted");
    EXPECT_EQ(table.find(second), 2);

    std::set<std::uint64_t> given{first, second};
    // Each object is removed before the next is added, which is when a table that reuses free
    // places would repeat a number.
    for (int i = 0; i < 100; ++i) {
        const std::uint64_t number = table.add(std::make_unique<int>(i));
        EXPECT_TRUE(given.insert(number).second) << "given twice: " << number;
        table.remove(number);
    }
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(RefusalText(table, second), "this stereopair.Session has been deleted");
}

TEST(HandleTable, NumbersNeverGivenOutAreNotLiveAndTablesStartApart) {
    HandleTable<int> table("session", std::uint64_t{1} << 53);
    const std::uint64_t number = table.add(std::make_unique<int>(7));
    EXPECT_LT(number, std::uint64_t{1} << 53);
    // The neighbours of a live number are tried because plain counting would make them the
    // likeliest to be taken for real ones.
    for (const std::uint64_t forged : {std::uint64_t{0}, number - 1, number + 1, ~std::uint64_t{0}})
        EXPECT_EQ(RefusalText(table, forged), "this is not a live session") << forged;

    // A table made after another (the module loaded again) does not take its numbers.
    HandleTable<int> other("session", std::uint64_t{1} << 53);
    EXPECT_NE(other.add(std::make_unique<int>(8)), number);
}

}  // namespace
}  // namespace stereopair::bindings
