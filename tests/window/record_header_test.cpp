#include <gtest/gtest.h>

#include <ctime>
#include <algorithm>
#include <string>

#include "window/record_header.h"

namespace stereopair {
namespace {

std::tm Local(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// The local time as given, its offset from UTC the difference to the moment.
TEST(RecordHeader, GivesTheLocalTimeAndItsOffsetFromUtc) {
    constexpr std::time_t kMoment = 1798947906;  // 2027-01-03 03:45:06 UTC
    const struct {
        std::tm local;
        const char* expected;
    } cases[] = {
        {Local(2027, 1, 3, 3, 45, 6), "2027-01-03 03:45:06 +0000"},
        {Local(2027, 1, 3, 12, 45, 6), "2027-01-03 12:45:06 +0900"},
        {Local(2027, 1, 2, 22, 45, 6), "2027-01-02 22:45:06 -0500"},
        {Local(2027, 1, 3, 9, 30, 6), "2027-01-03 09:30:06 +0545"},
        {Local(2027, 1, 2, 17, 15, 6), "2027-01-02 17:15:06 -1030"},
        {Local(2027, 1, 4, 5, 45, 6), "2027-01-04 05:45:06 +2600"},  // past the date line: a day on
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecordHeaderAt("1.2.3", c.local, kMoment),
                  std::string("stereopair 1.2.3 record, ") + c.expected + "; replay: stereopair-batch --script FILE");
    }
    // Leap days and the turn of a year count.
    EXPECT_EQ(RecordHeaderAt("1", Local(2028, 2, 29, 1, 0, 0), 1835398800),
              "stereopair 1 record, 2028-02-29 01:00:00 +0000; replay: stereopair-batch --script FILE");
    EXPECT_EQ(RecordHeaderAt("1", Local(2027, 1, 1, 0, 30, 0), 1798761600 - 3600),
              "stereopair 1 record, 2027-01-01 00:30:00 +0130; replay: stereopair-batch --script FILE");
}

// Each digit as '9' and a sign as '-', so that a header's shape can be
// compared whatever the moment and the zone.
std::string Shape(std::string text) {
    for (char& c : text) {
        if (c >= '0' && c <= '9') c = '9';
        if (c == '+') c = '-';
    }
    return text;
}

TEST(RecordHeader, NowGivesTheProgramsVersionAndTheLocalTime) {
    const std::string header = RecordHeader();
    const std::string prefix = "stereopair ";
    const auto versionEnd = header.find(" record, ");
    ASSERT_EQ(header.rfind(prefix, 0), 0u) << header;
    ASSERT_NE(versionEnd, std::string::npos) << header;
    const std::string version = header.substr(prefix.size(), versionEnd - prefix.size());
    EXPECT_TRUE(!version.empty() && std::all_of(version.begin(), version.end(), [](char c) {
        return c == '.' || (c >= '0' && c <= '9');
    })) << header;
    EXPECT_EQ(Shape(header.substr(versionEnd)),
              " record, 9999-99-99 99:99:99 -9999; replay: stereopair-batch --script FILE")
        << header;
}

}  // namespace
}  // namespace stereopair
