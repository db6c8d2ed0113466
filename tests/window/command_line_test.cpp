/*
 * Runs a table of argument lists through ParseCommandLine and compares each result with the row's
 * expected values.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "window/command_line.h"

namespace {

TEST(CommandLine, RecordAndHelpAreTakenOutTheRestIsLeftForQt) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> record;
        bool help;
        std::vector<std::string> rest;
        std::optional<std::string> error;
    };
    // The argument after --record is its value even when it looks like an option: "--record",
    // "--help" expects the file "--help" and help false. A second --record expects an error, with
    // the first name, "a", still reported.
    const Case cases[] = {
        {{"sp"}, std::nullopt, false, {"sp"}, std::nullopt},
        {{"sp", "--record", "r.txt"}, "r.txt", false, {"sp"}, std::nullopt},
        {{"sp", "-platform", "xcb", "--record=a b"}, "a b", false, {"sp", "-platform", "xcb"}, std::nullopt},
        {{"sp", "--record", "--help"}, "--help", false, {"sp"}, std::nullopt},
        {{"sp", "--help"}, std::nullopt, true, {"sp"}, std::nullopt},
        {{"sp", "--record"}, std::nullopt, false, {"sp"}, "--record needs a file name"},
        {{"sp", "--record="}, std::nullopt, false, {"sp"}, "--record needs a file name"},
        {{"sp", "--record", "a", "--record", "b"}, "a", false, {"sp"}, "--record may be given once"},
    };
    for (const Case& c : cases) {
        const CommandLine line = ParseCommandLine(c.arguments);
        // The last argument labels a failure; back() needs a non-empty list, so a row must hold at
        // least one argument.
        EXPECT_EQ(line.recordFile, c.record) << c.arguments.back();
        EXPECT_EQ(line.help, c.help) << c.arguments.back();
        EXPECT_EQ(line.error, c.error) << c.arguments.back();
        // Leftover arguments are compared only for rows that expect no error.
        if (!c.error) {
            EXPECT_EQ(line.rest, c.rest) << c.arguments.back();
        }
    }
}

}  // namespace
