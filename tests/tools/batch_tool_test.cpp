#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "export/bmp_encoder.h"
#include "stimulus/painters.h"
#include "support/temp_folder.h"
#include "support/test_fields.h"

namespace stereopair {
namespace {

namespace fs = std::filesystem;

struct BatchRun {
    int status;
    std::string errors;
};

// Runs the real executable; standard output is discarded, standard error kept.
BatchRun RunBatch(const std::vector<std::string>& arguments, const fs::path& folder) {
    std::string command = "'" STEREOPAIR_BATCH "'";
    for (const std::string& a : arguments) command += " '" + a + "'";
    const fs::path errors = folder / "stderr.txt";
    command += " >/dev/null 2>'" + errors.string() + "'";
    const int raw = std::system(command.c_str());
    std::ifstream in(errors);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, {std::istreambuf_iterator<char>(in), {}}};
}

using testing::FileContent;

class BatchToolTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return temp_ / name; }
    testing::TempFolder temp_;
    const fs::path& folder_ = temp_.path();
};

TEST_F(BatchToolTest, WritesTheSamePixelsAsTheSameActionsInTheCore) {
    const BatchRun run = RunBatch({"save-left=" + path("start L.bmp"), "type=0", "disparity=-7", "Edit12= 5",
                              "draw-all", "occluder=1", "occluder=1", "occluder-gray=128", "draw-occluder",
                              "save-right=" + path("R"), "state=4294967295", "dot-size=3", "type=2",
                              "save-left=" + path("L"), "type=2", "save-right=" + path("R2.bmp")},
                             folder_);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");

    testing::TestFields fields;
    StimulusPair images;
    RandomState random;
    drawJulesz(fields, images, random);
    const auto startLeft = EncodeBmp(images.left);
    fields.set(13, "-7").set(12, " 5");
    drawSparse(fields, 0, images, random);  // type=0 moves the selection: redraw by type
    drawSparse(fields, 0, images, random);  // draw-all
    drawSparse(fields, 0, images, random);  // occluder=1 moves; occluder=1 again does nothing
    fields.set(6, "128");
    drawOccluder(fields, 1, images);
    const auto right = EncodeBmp(images.right);
    random.value = 4294967295u;
    fields.set(14, "3");
    drawJulesz(fields, images, random);  // type=2 moves; the second type=2 does nothing

    EXPECT_EQ(FileContent(path("start L.bmp")), startLeft);
    EXPECT_EQ(FileContent(path("R")), right);
    EXPECT_EQ(FileContent(path("L")), EncodeBmp(images.left));
    EXPECT_EQ(FileContent(path("R2.bmp")), EncodeBmp(images.right));
}

TEST_F(BatchToolTest, FailedActionsReportLikeTheErrorBoxAndTheRunGoesOn) {
    const BatchRun run = RunBatch({"Edit4=abc", "draw-occluder", "dot-size=0", "draw-julesz",
                              "save-left=" + path("missing/x.bmp"), "save-left=" + path("after.bmp")},
                             folder_);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "'abc' は数値ではありません.\n"
                          "0 による浮動小数点数除算.\n"
                          "ファイル " + path("missing/x.bmp") + " を作成できません.\n");
    StimulusPair cleared;
    ClearStimulus(cleared);
    EXPECT_EQ(FileContent(path("after.bmp")), EncodeBmp(cleared.left));
}

TEST_F(BatchToolTest, UnusableTokensStopTheRunBeforeAnythingRuns) {
    for (const std::string bad : {"draw", "Edit15=1", "Edit0=1", "type=3", "occluder=-1", "state=4294967296",
                                  "state=-1", "state=", "save-left="}) {
        const BatchRun run = RunBatch({"save-left=" + path("never.bmp"), bad}, folder_);
        EXPECT_EQ(run.status, 2) << bad;
        EXPECT_NE(run.errors.find("usage:"), std::string::npos) << bad;
        EXPECT_FALSE(fs::exists(path("never.bmp"))) << bad;
    }
    EXPECT_EQ(RunBatch({"--help"}, folder_).status, 0);
}

}  // namespace
}  // namespace stereopair
