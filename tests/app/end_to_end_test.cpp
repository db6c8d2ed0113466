// The real program on a bare X server: its first pair reaches the screen
// unclicked, pixel for pixel, in a window captioned "Form1".
#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "stimulus/session.h"
#include "xwd_image.h"

namespace {

using namespace std::chrono_literals;

QByteArray RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0) return {};
    return process.readAllStandardOutput();
}

struct WindowPlace {
    QString id;
    int x = 0, y = 0, width = 0, height = 0;
};

std::optional<WindowPlace> FindWindow(const QString& name) {
    const QString info = QString::fromUtf8(RunTool("xwininfo", {"-name", name}));
    if (info.isEmpty()) return std::nullopt;
    auto number = [&](const char* label) {
        const auto m = QRegularExpression(QString::fromLatin1(label) + R"(:\s*(-?\d+))").match(info);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    WindowPlace place;
    place.id = QRegularExpression(R"(Window id: (0x[0-9a-f]+))").match(info).captured(1);
    place.x = number("Absolute upper-left X");
    place.y = number("Absolute upper-left Y");
    place.width = number("Width");
    place.height = number("Height");
    return place;
}

// How many pixels of `image` differ from the screen at (left, top).
int Differing(const XwdImage& screen, int left, int top, const stereopair::StimulusImage& image) {
    if (left < 0 || top < 0 || left + 300 > screen.width || top + 300 > screen.height) return 300 * 300;
    int differing = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) differing += screen.at(left + x, top + y) != (image.pixel(x, y) & 0xFFFFFFu);
    return differing;
}

TEST(EndToEnd, StartUpPairReachesTheScreenInAWindowCaptionedForm1) {
    const QByteArray program = qgetenv("STEREOPAIR_PROGRAM");
    ASSERT_FALSE(program.isEmpty()) << "STEREOPAIR_PROGRAM names the program under test";
    ASSERT_FALSE(qgetenv("DISPLAY").isEmpty()) << "run me through with_xvfb.sh";

    stereopair::Session session;
    session.activate();
    const stereopair::StimulusPair& expected = session.pair();

    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(QString::fromLocal8Bit(program), {});
    ASSERT_TRUE(app.waitForStarted(10000));

    std::optional<WindowPlace> window;
    int leftDiffering = -1, rightDiffering = -1;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline && app.state() == QProcess::Running) {
        window = FindWindow("Form1");
        if (window) {
            const QByteArray dump = RunTool("xwd", {"-root", "-silent"});
            std::string why;
            const auto screen = ParseXwd(std::vector<std::uint8_t>(dump.begin(), dump.end()), &why);
            ASSERT_TRUE(screen || dump.isEmpty()) << why;
            if (screen) {
                // The client area (781 x 504) sits under the menu bar, at the window's bottom.
                const int clientTop = window->y + window->height - 504;
                leftDiffering = Differing(*screen, window->x + 4, clientTop + 8, expected.left);
                rightDiffering = Differing(*screen, window->x + 312, clientTop + 8, expected.right);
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

    const QString names = QString::fromUtf8(RunTool("xprop", {"-id", window->id, "WM_NAME", "_NET_WM_NAME"}));
    EXPECT_TRUE(names.contains(R"(WM_NAME(STRING) = "Form1")") || names.contains(R"(WM_NAME(UTF8_STRING) = "Form1")"))
        << names.toStdString();
    EXPECT_TRUE(names.contains(R"(_NET_WM_NAME(UTF8_STRING) = "Form1")")) << names.toStdString();

    app.terminate();
    if (!app.waitForFinished(5000)) {
        app.kill();
        app.waitForFinished(5000);
    }
}

}  // namespace
