// The promise of a record, end to end: the real program on a bare X server,
// driven with synthesized input (xdotool), recording; then killed; then its
// record replayed by the batch tool, which must paint what the screen showed
// and write the same files, byte for byte.
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

#include "bmp/bmp_encoder.h"
#include "session/script.h"
#include "support/bmp_reading.h"
#include "support/temp_folder.h"
#include "x_screen.h"

namespace {

using namespace std::chrono_literals;
using stereopair::testing::FileContent;
using stereopair::testing::ReadBmpImage;

// The program's windows that show: the main window, and a menu or a dialog
// above it.
QStringList ShownWindows() {
    const auto ids = RunTool("xdotool", {"search", "--onlyvisible", "--class", "stereopair"});
    return ids ? QString::fromLatin1(ids->trimmed()).split('\n', Qt::SkipEmptyParts) : QStringList();
}

// Whether a window of the program other than `main` has the keyboard focus:
// a dialog, ready for typing (a menu takes keys without the focus).
bool DialogHasFocus(const QString& main) {
    const auto focused = RunTool("xdotool", {"getwindowfocus", "-f"});
    if (!focused) return false;
    const QString id = QString::fromLatin1(focused->trimmed());
    return id != main && ShownWindows().contains(id);
}

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return done();
}

// Synthesized input through xdotool, at client-area coordinates of the window.
class Input {
public:
    explicit Input(const WindowPlace& window)
        : window_(window), mainId_(QString::number(window.id.toULong(nullptr, 16))) {}

    void click(int x, int y) const {
        run({"mousemove", "--sync", QString::number(window_.clientLeft() + x), QString::number(window_.clientTop() + y),
             "click", "1"});
    }
    // Replaces a field's text as a person does: click in, select all, type.
    void typeInto(int x, int y, const QString& text) const {
        click(x, y);
        run({"key", "ctrl+a"});
        type(text);
    }
    void type(const QString& text) const { run({"type", "--delay", "15", "--", text}); }
    void key(const QString& name) const { run({"key", name}); }
    // The menu bar's one menu, then its items from the top.
    void chooseMenuItem(int item) const {
        run({"mousemove", "--sync", QString::number(window_.x + 40), QString::number(window_.y + 8), "click", "1"});
        ASSERT_TRUE(WaitFor([] { return ShownWindows().size() >= 2; }, 30s)) << "the menu did not open";
        for (int i = 0; i <= item; ++i) key("Down");
        key("Return");
    }
    // Types the file name into the open save dialog and confirms it.
    void answerSaveDialog(const std::string& fileName) const {
        ASSERT_TRUE(WaitFor([this] { return DialogHasFocus(mainId_); }, 30s)) << "no save dialog";
        type(QString::fromStdString(fileName));
        key("Return");
        ASSERT_TRUE(WaitFor([] { return ShownWindows().size() == 1; }, 30s)) << "the save dialog did not close";
    }

private:
    void run(const QStringList& arguments) const {
        ASSERT_TRUE(RunTool("xdotool", arguments)) << "xdotool " << arguments.join(' ').toStdString();
        std::this_thread::sleep_for(150ms);  // let the program take it before the next event
    }
    WindowPlace window_;
    QString mainId_;  // as xdotool names windows
};

TEST(RecordAndReplay, TheReplayPaintsWhatTheWindowShowedAndWritesTheSameFiles) {
    const QByteArray program = qgetenv("STEREOPAIR_PROGRAM");
    const QByteArray batch = qgetenv("STEREOPAIR_BATCH");
    ASSERT_FALSE(program.isEmpty() || batch.isEmpty()) << "STEREOPAIR_PROGRAM and STEREOPAIR_BATCH name the programs";
    ASSERT_FALSE(qgetenv("DISPLAY").isEmpty()) << "run me through with_xvfb.sh";
    stereopair::testing::TempFolder temp;
    const std::string record = temp / "session record.txt";
    const std::string left = temp / "left eye.bmp", right = temp / "right.bmp";

    QProcess app;
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    StartOnScreen(app, {"--record", QString::fromStdString(record)});
    ASSERT_TRUE(app.waitForStarted(10000));
    std::optional<WindowPlace> window;
    ASSERT_TRUE(WaitFor([&] { return (window = FindWindow("Form1")).has_value(); }, 30s)) << "no window";
    std::this_thread::sleep_for(500ms);

    const Input input(*window);
    input.typeInto(376, 386, "-7");        // Edit13, disparity
    input.typeInto(572, 378, "3");         // Edit14, dot size
    input.click(540, 350);                 // Button1, draw sparse
    input.click(642, 390);                 // "phantom (sparse)": the selection moves
    input.click(642, 62);                  // "diamond"
    input.typeInto(704, 174, "200");       // Edit6, occluder grey
    input.click(700, 204);                 // Button2, draw occluder
    ASSERT_NO_FATAL_FAILURE(input.chooseMenuItem(0));  // 左図・上書き保存: asks, as there is no name yet
    ASSERT_NO_FATAL_FAILURE(input.answerSaveDialog(left));
    input.typeInto(376, 386, "12");        // Edit13 again
    input.click(642, 411);                 // "capture (sparse)"
    input.click(256, 468);                 // Button4, draw Julesz
    ASSERT_NO_FATAL_FAILURE(input.chooseMenuItem(3));  // 右図・名前を付けて保存
    ASSERT_NO_FATAL_FAILURE(input.answerSaveDialog(right));
    input.click(702, 236);                 // Button5, draw all

    // Each line is written before its action runs; the last one is "draw-all".
    std::string recorded;
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto bytes = FileContent(record);
            recorded.assign(bytes.begin(), bytes.end());
            return recorded.ends_with("draw-all\n") && FileContent(right).size() == stereopair::kBmpFileSize;
        },
        10s))
        << recorded;
    const std::vector<std::string> expectedLines = {
        "disparity=-7", "dot-size=3", "draw-sparse", "type=0", "occluder=1", "occluder-gray=200", "draw-occluder",
        "save-left=" + left, "disparity=12", "type=1", "draw-julesz", "save-right=" + right, "draw-all"};
    std::string expectedRecord;
    for (const std::string& line : expectedLines) expectedRecord += line + "\n";
    // The first line says what made the record and when.
    ASSERT_TRUE(QString::fromStdString(recorded.substr(0, recorded.find('\n')))
                    .contains(QRegularExpression(R"(^# stereopair \S+ record, \d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{4}; )")))
        << recorded;
    EXPECT_EQ(recorded.substr(recorded.find('\n') + 1), expectedRecord);
    const auto windowLeft = FileContent(left), windowRight = FileContent(right);

    // Replay, then the pair the replay ends with, written aside.
    const std::string replayLeft = temp / "replay L.bmp", replayRight = temp / "replay R.bmp";
    std::filesystem::remove(left);
    std::filesystem::remove(right);
    QProcess replay;
    replay.start(QString::fromLocal8Bit(batch), {"--script", QString::fromStdString(record),
                                                 QString::fromStdString("save-left=" + replayLeft),
                                                 QString::fromStdString("save-right=" + replayRight)});
    ASSERT_TRUE(replay.waitForFinished(30000));
    EXPECT_EQ(replay.exitCode(), 0) << replay.readAllStandardError().toStdString();
    EXPECT_EQ(FileContent(left), windowLeft) << "the replay's left file";
    EXPECT_EQ(FileContent(right), windowRight) << "the replay's right file";

    const auto expectedLeft = ReadBmpImage(replayLeft), expectedRight = ReadBmpImage(replayRight);
    ASSERT_TRUE(expectedLeft && expectedRight);
    int leftDiffering = -1, rightDiffering = -1;
    WaitFor(
        [&] {
            const auto screen = Screenshot();
            if (!screen) return false;
            leftDiffering = Differing(*screen, window->clientLeft() + 4, window->clientTop() + 8, *expectedLeft);
            rightDiffering = Differing(*screen, window->clientLeft() + 312, window->clientTop() + 8, *expectedRight);
            return leftDiffering == 0 && rightDiffering == 0;
        },
        10s);
    EXPECT_EQ(leftDiffering, 0) << "left image pixels on screen differing from the replay";
    EXPECT_EQ(rightDiffering, 0) << "right image pixels on screen differing from the replay";

    // Killed, the program leaves its record whole.
    app.kill();
    app.waitForFinished(5000);
    const auto after = FileContent(record);
    EXPECT_EQ(std::string(after.begin(), after.end()), recorded);
}

// The program's own options are settled before any window: a record that
// cannot be made, or an option it does not know, stops it at once.
TEST(RecordAndReplay, ARecordThatCannotBeMadeStopsTheProgramBeforeTheWindowOpens) {
    const QByteArray program = qgetenv("STEREOPAIR_PROGRAM");
    ASSERT_FALSE(program.isEmpty()) << "STEREOPAIR_PROGRAM names the program under test";
    stereopair::testing::TempFolder temp;
    const std::string missing = temp / "no folder/record.txt";
    struct Case {
        QStringList arguments;
        int status;
        QString firstLine;
    };
    const Case cases[] = {
        {{"--record", QString::fromStdString(missing)}, 1,
         QString::fromStdString("stereopair: cannot create the record file " + missing + ": No such file or directory")},
        {{"--record"}, 2, "stereopair: --record needs a file name"},
        {{"--bogus"}, 2, "stereopair: cannot use '--bogus'"},
        {{"--help"}, 0, ""},
        {{"--help", "(to a full disk)"}, 2, "stereopair: cannot write the usage: No space left on device"},
    };
    for (const Case& c : cases) {
        QProcess app;
        QStringList arguments = c.arguments;
        if (arguments.removeAll("(to a full disk)")) app.setStandardOutputFile("/dev/full");
        StartOnScreen(app, arguments);
        ASSERT_TRUE(app.waitForFinished(30000)) << c.arguments.join(' ').toStdString() << " did not stop";
        EXPECT_EQ(app.exitCode(), c.status) << c.arguments.join(' ').toStdString();
        // Qt may warn first about its environment; the program's own line is there.
        const QStringList errors = QString::fromUtf8(app.readAllStandardError()).split('\n');
        if (!c.firstLine.isEmpty()) {
            EXPECT_TRUE(errors.contains(c.firstLine)) << errors.join('\n').toStdString();
            EXPECT_EQ(errors.contains("usage: stereopair [--record FILE]"), c.status == 2 && arguments == c.arguments)
                << errors.join('\n').toStdString();
        }
        if (c.status == 0) {
            EXPECT_TRUE(QString::fromUtf8(app.readAllStandardOutput()).contains("--record FILE"));
        }
    }
    EXPECT_FALSE(FindWindow("Form1")) << "no window opened";
}

// Started with standard error closed, the program must not let its record
// take that descriptor: what it or Qt writes to standard error (here the
// start-up step log) would end up in the record and break the replay.
TEST(RecordAndReplay, TheProgramsOwnOutputNeverReachesTheRecord) {
    stereopair::testing::TempFolder temp;
    const std::string record = temp / "record.txt";
    QProcess app;
    app.setChildProcessModifier([] { close(2); });
    StartOnScreen(app, {"--record", QString::fromStdString(record)},
                  {"QT_LOGGING_RULES=stereopair.startup.debug=true"});
    ASSERT_TRUE(app.waitForStarted(10000));
    ASSERT_TRUE(WaitFor([] { return FindWindow("Form1").has_value(); }, 30s)) << "no window";
    app.terminate();
    app.waitForFinished(10000);
    const auto bytes = FileContent(record);
    const std::string recorded(bytes.begin(), bytes.end());
    EXPECT_TRUE(recorded.starts_with("# stereopair ")) << recorded;
    EXPECT_EQ(std::count(recorded.begin(), recorded.end(), '\n'), 1) << recorded;

    QProcess replay;
    replay.start(qEnvironmentVariable("STEREOPAIR_BATCH"), {"--script", QString::fromStdString(record)});
    ASSERT_TRUE(replay.waitForFinished(30000));
    EXPECT_EQ(replay.exitCode(), 0) << replay.readAllStandardError().toStdString();
}

}  // namespace
