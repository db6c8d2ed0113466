// The real program on a bare X server: its first pair reaches the screen
// unclicked, pixel for pixel, in a window captioned "Form1".
#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "session/session.h"
#include "x_screen.h"

namespace {

using namespace std::chrono_literals;

TEST(EndToEnd, StartUpPairReachesTheScreenInAWindowCaptionedForm1) {
    // A fatal failure inside the helper returns only from the helper, so the wrapper is what ends
    // this test.
    ASSERT_NO_FATAL_FAILURE(ExpectProgramOnScreen());
    const stereopair::StimulusPair expected = StartUpPair();

    QProcess app;
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    StartOnScreen(app);
    ASSERT_TRUE(app.waitForStarted(10000));

    std::optional<WindowPlace> window;
    // Minus one means not compared yet, so the checks for 0 below also fail when no screenshot
    // could be taken.
    int leftDiffering = -1, rightDiffering = -1;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // Polls until both images match, 30 seconds pass or the program exits; a crash therefore ends
    // the wait early.
    while (std::chrono::steady_clock::now() < deadline && app.state() == QProcess::Running) {
        window = FindWindow("Form1");
        if (window) {
            if (const auto screen = Screenshot()) {
                // The left image starts at column 4 of the client area and the right one at 312.
                // With images 300 pixels wide the left covers columns 4 to 303, leaving a gap of
                // 8.
                leftDiffering = Differing(*screen, window->clientLeft() + 4, window->clientTop() + 8, expected.left);
                rightDiffering = Differing(*screen, window->clientLeft() + 312, window->clientTop() + 8, expected.right);
                if (leftDiffering == 0 && rightDiffering == 0) break;
            }
        }
        std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(window) << "no window named Form1 appeared";
    EXPECT_EQ(leftDiffering, 0) << "left image pixels differing from the start-up pair";
    EXPECT_EQ(rightDiffering, 0) << "right image pixels differing from the start-up pair";
    EXPECT_EQ(window->width, 781);
    EXPECT_EQ(window->x, 13);
    EXPECT_EQ(window->y, 19);

    const QString names =
        QString::fromUtf8(RunTool("xprop", {"-id", window->id, "WM_NAME", "_NET_WM_NAME"}).value_or(QByteArray()));
    EXPECT_TRUE(names.contains(R"(WM_NAME(STRING) = "Form1")") || names.contains(R"(WM_NAME(UTF8_STRING) = "Form1")"))
        << names.toStdString();
    EXPECT_TRUE(names.contains(R"(_NET_WM_NAME(UTF8_STRING) = "Form1")")) << names.toStdString();
    // The task bar takes the window's icon from here; it comes just after the first frame.
    QString icon;
    // The first try does not sleep, so 100 tries wait at most 99 times 100 ms, about 10 seconds
    // besides the time xprop takes.
    for (int tries = 0; tries < 100 && !icon.contains("Icon (64 x 64)"); ++tries) {
        if (tries > 0) std::this_thread::sleep_for(100ms);
        // A failed xprop run yields empty text, which counts as no icon yet and is tried again.
        icon = QString::fromUtf8(RunTool("xprop", {"-id", window->id, "_NET_WM_ICON"}).value_or(QByteArray()));
    }
    EXPECT_TRUE(icon.contains("Icon (64 x 64)")) << icon.left(200).toStdString();

    // Asks the program to close first; it is killed only if it is still running after 5 seconds.
    app.terminate();
    if (!app.waitForFinished(5000)) {
        app.kill();
        app.waitForFinished(5000);
    }
}

}  // namespace
