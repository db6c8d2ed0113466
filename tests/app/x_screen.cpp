/*
 * Runs the real program from a test and looks at it from outside, through the X tools xwininfo and
 * xwd. A test checks the environment first, starts the program, finds its window by name, takes a
 * screenshot and counts the pixels that differ from an expected image. That image can come from
 * StartUpPair, which paints it in the test's own process.
 */
#include "x_screen.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "session/session.h"
#include "support/image_checks.h"
#include "support/process.h"

// A failed ASSERT returns from this helper only, so a calling test runs on unless it checks
// HasFatalFailure itself.
void ExpectProgramOnScreen() {
    ASSERT_FALSE(qgetenv("STEREOPAIR_PROGRAM").isEmpty()) << "STEREOPAIR_PROGRAM names the program under test";
    ASSERT_FALSE(qgetenv("DISPLAY").isEmpty()) << "run me through with_xvfb.sh";
}

stereopair::StimulusPair StartUpPair() {
    stereopair::Session session;
    session.activate();
    return session.pair();
}

void StartOnScreen(QProcess& process, const QStringList& arguments, const QStringList& environment) {
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert("QT_QPA_PLATFORM", "xcb");
    // Only the first '=' splits, so "A=b=c" sets A to "b=c". These come after QT_QPA_PLATFORM, so
    // a caller's pair can replace it.
    for (const QString& pair : environment) variables.insert(pair.section('=', 0, 0), pair.section('=', 1));
    process.setProcessEnvironment(variables);
    // start() does not wait; the caller has to wait for the process and its window.
    process.start(QString::fromLocal8Bit(qgetenv("STEREOPAIR_PROGRAM")), arguments);
}

std::optional<QByteArray> RunTool(const QString& program, const QStringList& arguments) {
    std::vector<std::string> command = {program.toStdString()};
    for (const QString& argument : arguments) command.push_back(argument.toStdString());
    const auto result = stereopair::testing::RunProcess(command);
    if (result.status != 0) return std::nullopt;
    return QByteArray::fromStdString(result.out);
}

std::optional<WindowPlace> FindWindow(const QString& name) {
    const auto output = RunTool("xwininfo", {"-name", name});
    if (!output) return std::nullopt;
    const QString info = QString::fromUtf8(*output);
    auto number = [&](const char* label) {
        // A label that is not in the output gives -1.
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

std::optional<XwdImage> Screenshot(std::string* whyNot) {
    const auto dump = RunTool("xwd", {"-root", "-silent"});
    if (!dump) {
        if (whyNot) *whyNot = "xwd failed";
        return std::nullopt;
    }
    return ParseXwd(std::vector<std::uint8_t>(dump->begin(), dump->end()), whyNot);
}

int Differing(const XwdImage& screen, int left, int top, const stereopair::StimulusImage& image) {
    // A 300 x 300 square not wholly on the screen counts as all 90000 pixels differing, since at()
    // checks no bounds.
    if (left < 0 || top < 0 || left + 300 > screen.width || top + 300 > screen.height) return 300 * 300;
    return stereopair::testing::DifferingPixels(image, [&](int x, int y) { return screen.at(left + x, top + y); });
}
