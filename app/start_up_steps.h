#pragma once

#include <QLoggingCategory>
#include <cstdio>
#include <ctime>

// Start-up steps, for measuring where start-up goes (bench/startup_ratio.sh
// --steps). With QT_LOGGING_RULES="stereopair.startup.debug=true" each step
// is written to standard error with the monotonic clock in milliseconds;
// otherwise it costs one check.
inline void LogStartUpStep(const char* step) {
    static const QLoggingCategory category("stereopair.startup", QtWarningMsg);
    if (!category.isDebugEnabled()) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "stereopair.startup: %.3f %s\n", static_cast<double>(now.tv_sec) * 1e3 + now.tv_nsec / 1e6,
                 step);
}
