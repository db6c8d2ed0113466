#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "export/bmp_encoder.h"
#include "stimulus/session.h"
#include "support/temp_folder.h"

namespace stereopair {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::FileContent;

struct BatchRun {
    int status;
    std::string errors;
};

// Runs the real executable, with `input` on standard input; standard output
// is discarded, standard error kept.
BatchRun RunBatch(const std::vector<std::string>& arguments, const fs::path& folder, const std::string& input = "") {
    const fs::path in = folder / "stdin.txt", errors = folder / "stderr.txt";
    std::ofstream(in, std::ios::binary) << input;
    std::string command = "'" STEREOPAIR_BATCH "'";
    for (const std::string& a : arguments) command += " '" + a + "'";
    command += " <'" + in.string() + "' >/dev/null 2>'" + errors.string() + "'";
    const int raw = std::system(command.c_str());
    std::ifstream err(errors);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, {std::istreambuf_iterator<char>(err), {}}};
}

class BatchToolTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return temp_ / name; }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    testing::TempFolder temp_;
};

TEST_F(BatchToolTest, WritesTheSamePixelsAsTheSameStepsInASession) {
    const BatchRun run = RunBatch({"save-left=" + path("start L.bmp"), "type=0", "disparity=-7", "Edit12= 5",
                                   "draw-all", "occluder=1", "occluder=1", "occluder-gray=128", "draw-occluder",
                                   "save-right=" + path("R"), "state=4294967295", "dot-size=3", "type=2",
                                   "save-left=" + path("L"), "type=2", "save-right=" + path("R2.bmp")},
                                  temp_.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");

    Session session;
    session.activate();
    const auto startLeft = EncodeBmp(session.pair().left);
    session.selectType(0);  // moves: redraw by type
    session.setField(Field::Edit13, "-7");
    session.setField(Field::Edit12, " 5");
    session.press(Press::DrawAll);
    session.selectOccluder(1);
    session.selectOccluder(1);  // already selected: nothing
    session.setField(Field::Edit6, "128");
    session.press(Press::DrawOccluder);
    const auto right = EncodeBmp(session.pair().right);
    session.setRandomState(4294967295u);
    session.setField(Field::Edit14, "3");
    session.selectType(2);
    const auto left = EncodeBmp(session.pair().left);
    session.selectType(2);

    EXPECT_EQ(FileContent(path("start L.bmp")), startLeft);
    EXPECT_EQ(FileContent(path("R")), right);
    EXPECT_EQ(FileContent(path("L")), left);
    EXPECT_EQ(FileContent(path("R2.bmp")), EncodeBmp(session.pair().right));
}

// A field text from a script line is reported whole, a NUL and what follows
// it included.
TEST_F(BatchToolTest, FailedActionsReportLikeTheErrorBoxAndTheRunGoesOn) {
    write("texts.txt", "Edit12=1\0z\ndraw-sparse\nEdit12=<i>\u202e</i>\ndraw-julesz\n"s);
    const BatchRun run = RunBatch({"Edit4=abc", "draw-occluder", "dot-size=0", "draw-julesz", "--script",
                                   path("texts.txt"), "save-left=" + path("missing/x.bmp"),
                                   "save-left=" + path("after.bmp")},
                                  temp_.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "'abc' は数値ではありません.\n"
                          "0 による浮動小数点数除算.\n"
                          "'1\0z' は数値ではありません.\n"s
                          "'<i>\u202e</i>' は数値ではありません.\n"
                          "ファイル " + path("missing/x.bmp") + " を作成できません.\n");
    StimulusPair cleared;
    ClearStimulus(cleared);
    EXPECT_EQ(FileContent(path("after.bmp")), EncodeBmp(cleared.left));
}

TEST_F(BatchToolTest, UnusableArgumentsStopTheRunBeforeAnythingRuns) {
    write("bad line 3", "draw-all\n# fine\nEdit15=1\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        std::string firstLine;
    };
    const Case cases[] = {
        {{"draw"}, "", "stereopair-batch: cannot use 'draw'"},
        {{"type=3"}, "", "stereopair-batch: cannot use 'type=3'"},
        {{"--script"}, "", "stereopair-batch: --script needs a file name"},
        {{"--script", path("missing")}, "", "stereopair-batch: cannot read the script " + path("missing")},
        {{"--script", path("bad line 3")}, "", "stereopair-batch: " + path("bad line 3") + ":3: cannot use 'Edit15=1'"},
        {{"--script", "-"}, "draw-all\n\n\\q\n", "stereopair-batch: (standard input):3: cannot use '\\q'"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"save-left=" + path("never.bmp")};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const BatchRun run = RunBatch(arguments, temp_.path(), c.input);
        EXPECT_EQ(run.status, 2) << c.firstLine;
        EXPECT_EQ(run.errors.substr(0, run.errors.find('\n')), c.firstLine);
        EXPECT_NE(run.errors.find("\nusage:"), std::string::npos) << c.firstLine;
        EXPECT_FALSE(fs::exists(path("never.bmp"))) << c.firstLine;
    }
    EXPECT_EQ(RunBatch({"--help"}, temp_.path()).status, 0);
}

// Script files and tokens run left to right as one sequence; each line is
// the token as written, so a trailing space stays and fails as it would on
// the command line.
TEST_F(BatchToolTest, ScriptsRunWithTheCommandLineLeftToRight) {
    write("first.txt", "# made by hand\r\ndisparity=-6\r\n\r\ntype=1\n");
    write("second.txt", "save-left=" + path("L.bmp") + "\nEdit12=12 \ndraw-julesz\nsave-right=" + path("R.bmp"));
    const BatchRun run = RunBatch({"dot-size=3", "--script", path("first.txt"), "draw-occluder", "--script", "-",
                                   "--script", path("second.txt")},
                                  temp_.path(), "state=77\ndraw-all\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "'12 ' は数値ではありません.\n");

    Session session;
    session.activate();
    session.setField(Field::Edit14, "3");
    session.setField(Field::Edit13, "-6");
    session.selectType(1);
    session.press(Press::DrawOccluder);
    session.setRandomState(77);
    session.press(Press::DrawAll);
    EXPECT_EQ(FileContent(path("L.bmp")), EncodeBmp(session.pair().left));
    EXPECT_EQ(FileContent(path("R.bmp")), EncodeBmp(session.pair().right));
}

}  // namespace
}  // namespace stereopair
