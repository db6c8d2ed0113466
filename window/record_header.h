#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace stereopair {

// The record's first line: what made it, when, and how to replay it, e.g.
// "stereopair 1.0.0 record, 2027-01-03 04:05:06 +0900; replay:
// stereopair-batch --script FILE". The time is the local time, with its
// offset from UTC as +HHMM or -HHMM; the version is the program's.
std::string RecordHeader();

// The same for the moment `now`, whose local time is `local`; the offset is
// the difference of the two.
std::string RecordHeaderAt(std::string_view version, const std::tm& local, std::time_t now);

}  // namespace stereopair
