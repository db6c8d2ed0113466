#pragma once

#include <QEvent>
#include <QLoggingCategory>
#include <QObject>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>

// Start-up steps, for measuring where start-up goes (bench/startup_ratio.sh
// --steps). With QT_LOGGING_RULES="stereopair.startup.debug=true" each step
// is written to standard error with the steady clock in milliseconds (the
// bench reads the same clock); otherwise it costs one check.
inline const QLoggingCategory& StartUpSteps() {
    static const QLoggingCategory category("stereopair.startup", QtWarningMsg);
    return category;
}

inline void LogStartUpStep(const char* step) {
    if (!StartUpSteps().isDebugEnabled()) return;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::fprintf(stderr, "stereopair.startup: %.3f %s\n", std::chrono::duration<double, std::milli>(now).count(),
                 step);
}

// Logs "first frame" when the display first asks the window to paint and
// "first frame sent" once Qt has painted it and handed it to the display: Qt
// does both within that one request. Called right after the window's show().
inline void LogFirstFrame(QWidget& window) {
    class Watch : public QObject {
    public:
        using QObject::QObject;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() != QEvent::Expose || !static_cast<QWindow*>(watched)->isExposed()) return false;
            watched->removeEventFilter(this);
            LogStartUpStep("first frame");
            static_cast<QObject*>(watched)->event(event);
            LogStartUpStep("first frame sent");
            deleteLater();
            return true;
        }
    };
    if (StartUpSteps().isDebugEnabled() && window.windowHandle())
        window.windowHandle()->installEventFilter(new Watch(window.windowHandle()));
}
