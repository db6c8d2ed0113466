#include "window/record_header.h"

#include <cstdio>
#include <cstdlib>

namespace stereopair {

namespace {

// Seconds since 1970 of a broken-down time read as UTC, on the proleptic
// Gregorian calendar (days from civil, as in Howard Hinnant's algorithm):
// the C library has no portable timegm.
long long UtcSeconds(const std::tm& t) {
    long long year = t.tm_year + 1900LL + t.tm_mon / 12;
    int month = t.tm_mon % 12;
    if (month < 0) {
        month += 12;
        --year;
    }
    ++month;  // 1 … 12
    year -= month <= 2;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + t.tm_mday - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const long long days = era * 146097 + dayOfEra - 719468;
    return days * 86400 + t.tm_hour * 3600LL + t.tm_min * 60LL + t.tm_sec;
}

}  // namespace

std::string RecordHeaderAt(std::string_view version, const std::tm& local, std::time_t now) {
    char text[64] = "";
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    // Whole minutes, rounded towards zero as the offsets of every zone are.
    const long long minutes = (UtcSeconds(local) - static_cast<long long>(now)) / 60;
    char zone[32];
    std::snprintf(zone, sizeof zone, " %c%02lld%02lld", minutes < 0 ? '-' : '+', std::llabs(minutes) / 60,
                  std::llabs(minutes) % 60);
    return "stereopair " + std::string(version) + " record, " + text + zone + "; replay: stereopair-batch --script FILE";
}

std::string RecordHeader() {
    constexpr std::string_view version = STEREOPAIR_VERSION;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    const bool known = localtime_s(&local, &now) == 0;
#else
    const bool known = localtime_r(&now, &local) != nullptr;
#endif
    if (!known) return "stereopair " + std::string(version) + " record; replay: stereopair-batch --script FILE";
    return RecordHeaderAt(version, local, now);
}

}  // namespace stereopair
