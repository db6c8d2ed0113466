// The real program at screen scale factors 1, 1.25, 1.5 and 2 on a bare X
// server: each image pixel reaches the screen as the same whole k x k block,
// never smoothed, with k the largest whole factor the scale allows.
#include <QByteArray>
#include <QProcess>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

#include "session/session.h"
#include "x_screen.h"

namespace {

using namespace std::chrono_literals;

// Whether the screen shows `image` at (left, top) with every pixel a k x k block.
bool ShowsEnlarged(const XwdImage& screen, int left, int top, int k, const stereopair::StimulusImage& image) {
    const int side = 300 * k;
    if (left < 0 || top < 0 || left + side > screen.width || top + side > screen.height) return false;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (screen.at(left + x, top + y) != (image.pixel(x / k, y / k) & 0xFFFFFFu)) return false;
    return true;
}

struct Found {
    int k, left, top;
};

// Looks for the image around where the layout puts it, at every whole factor.
std::optional<Found> Locate(const XwdImage& screen, int nearLeft, int nearTop, const stereopair::StimulusImage& image) {
    for (int k = 1; k <= 3; ++k)
        for (int dy = -6; dy <= 6; ++dy)
            for (int dx = -6; dx <= 6; ++dx)
                if (ShowsEnlarged(screen, nearLeft + dx, nearTop + dy, k, image)) return Found{k, nearLeft + dx, nearTop + dy};
    return std::nullopt;
}

TEST(ScaleEndToEnd, EachImagePixelIsTheSameWholeBlockAtEveryScale) {
    ASSERT_NO_FATAL_FAILURE(ExpectProgramOnScreen());
    const stereopair::StimulusPair expected = StartUpPair();

    const std::pair<const char*, int> scales[] = {{"1", 1}, {"1.25", 1}, {"1.5", 1}, {"2", 2}};
    for (const auto& [scale, k] : scales) {
        const double s = std::stod(scale);
        QProcess app;
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        StartOnScreen(app, {}, {QStringLiteral("QT_SCALE_FACTOR=") + scale});
        ASSERT_TRUE(app.waitForStarted(10000)) << scale;

        std::optional<WindowPlace> window;
        std::optional<Found> left, right;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline && app.state() == QProcess::Running) {
            if (const auto place = FindWindow("Form1")) {
                window = place;
                if (const auto screen = Screenshot()) {
                    // The client area (781 x 504 at scale 1) sits under the menu bar, at the window's bottom.
                    const int clientTop = window->y + window->height - static_cast<int>(std::lround(504 * s));
                    const int imageTop = clientTop + static_cast<int>(std::lround(8 * s));
                    left = Locate(*screen, window->x + static_cast<int>(std::lround(4 * s)), imageTop, expected.left);
                    right = Locate(*screen, window->x + static_cast<int>(std::lround(312 * s)), imageTop, expected.right);
                    if (left && right) break;
                }
            }
            std::this_thread::sleep_for(200ms);
        }
        ASSERT_TRUE(window) << "scale " << scale << ": no window named Form1 appeared; the program "
                            << (app.state() == QProcess::Running ? "runs" : "has ended, status ")
                            << (app.state() == QProcess::Running ? "" : std::to_string(app.exitCode()));
        ASSERT_TRUE(left) << "scale " << scale << ": the left image is nowhere an exact block enlargement";
        ASSERT_TRUE(right) << "scale " << scale << ": the right image is nowhere an exact block enlargement";
        EXPECT_EQ(left->k, k) << "scale " << scale;
        EXPECT_EQ(right->k, k) << "scale " << scale;
        EXPECT_EQ(right->top, left->top) << "scale " << scale;
        // The images stay inside the window and apart, as laid out.
        EXPECT_GE(right->left - left->left, 300 * k) << "scale " << scale;
        EXPECT_LE(right->left + 300 * k, window->x + window->width) << "scale " << scale;
        EXPECT_GE(window->width, std::lround(781 * s) - 1) << "scale " << scale;

        app.terminate();
        if (!app.waitForFinished(5000)) {
            app.kill();
            app.waitForFinished(5000);
        }
    }
}

}  // namespace
