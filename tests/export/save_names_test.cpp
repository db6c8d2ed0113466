/*
 * Drives the save logic for a stereo pair through scripted dialog answers and real files in a
 * temporary folder. Each test queues answers, calls save or saveAs, then checks three things: the
 * remembered name, the bytes on disk against a fresh encoding of the image, and the proposals the
 * dialogs received. Answers are consumed in call order, so a test's script has to match its
 * sequence of saves.
 */
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "export/bmp_encoder.h"
#include "export/save_names.h"
#include "stimulus/painters.h"
#include "support/temp_folder.h"
#include "support/test_fields.h"

namespace stereopair {
namespace {

namespace fs = std::filesystem;
using testing::FileContent;

// Answers each dialog with the next scripted name (empty optional = cancel) and records what it was offered.
class ScriptedDialogs : public SaveDialogs {
public:
    std::deque<std::optional<std::string>> answers;
    // Side and proposed name of each request, in call order; a request is logged even when no
    // answer is left for it.
    std::vector<std::pair<ImageSide, std::string>> asked;

    std::optional<std::string> askFileName(ImageSide side, const std::string& proposed) override {
        asked.emplace_back(side, proposed);
        // An empty script doubles as an assertion: a save that should reuse its name fails the
        // test here if it asks instead.
        if (answers.empty()) throw std::logic_error("an unexpected dialog");
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

class SaveNamesTest : public ::testing::Test {
protected:
    void SetUp() override { drawJulesz(fields_, images_, random_); }

    std::string path(const std::string& name) const { return temp_ / name; }

    testing::TempFolder temp_;
    // Bound to temp_'s path, so temp_ has to stay declared before it.
    const fs::path& folder_ = temp_.path();
    testing::TestFields fields_;
    StimulusPair images_;
    RandomState random_;
    SaveNames names_;
    ScriptedDialogs dialogs_;
};

TEST_F(SaveNamesTest, FirstPlainSaveAsksAndCancelKeepsAsking) {
    dialogs_.answers = {std::nullopt, path("right.bmp")};
    names_.save(ImageSide::Right, images_.right, dialogs_);
    // Cancelling leaves neither a name nor a file behind, which is why the next plain save asks
    // again.
    EXPECT_EQ(names_.name(ImageSide::Right), "");
    EXPECT_TRUE(fs::is_empty(folder_));
    names_.save(ImageSide::Right, images_.right, dialogs_);
    EXPECT_EQ(names_.name(ImageSide::Right), path("right.bmp"));
    EXPECT_EQ(FileContent(path("right.bmp")), EncodeBmp(images_.right));
    EXPECT_EQ(dialogs_.asked, (std::vector<std::pair<ImageSide, std::string>>{{ImageSide::Right, ""},
                                                                               {ImageSide::Right, ""}}));
}

// Saving the left image under a name and then the right one with a plain save
// must not write the right image over the left one's file.
TEST_F(SaveNamesTest, EachImageKeepsItsOwnName) {
    dialogs_.answers = {path("L.bmp"), path("R.bmp")};
    names_.saveAs(ImageSide::Left, images_.left, dialogs_);
    names_.save(ImageSide::Right, images_.right, dialogs_);  // asks: the right image has no name yet
    EXPECT_EQ(FileContent(path("L.bmp")), EncodeBmp(images_.left));
    EXPECT_EQ(FileContent(path("R.bmp")), EncodeBmp(images_.right));

    // New pictures make the files on disk stale, so the comparisons below show that the plain
    // saves really rewrote them.
    drawSparse(fields_, 0, images_, random_);
    names_.save(ImageSide::Left, images_.left, dialogs_);  // no dialog now
    names_.save(ImageSide::Right, images_.right, dialogs_);
    EXPECT_EQ(FileContent(path("L.bmp")), EncodeBmp(images_.left));
    EXPECT_EQ(FileContent(path("R.bmp")), EncodeBmp(images_.right));
    EXPECT_EQ(dialogs_.asked.size(), 2u);
}

TEST_F(SaveNamesTest, SaveAsProposesThatSidesLastConfirmedPath) {
    dialogs_.answers = {path("first.bmp"), path("other.bmp"), std::nullopt, path("second.bmp")};
    names_.saveAs(ImageSide::Left, images_.left, dialogs_);
    names_.saveAs(ImageSide::Right, images_.right, dialogs_);
    names_.saveAs(ImageSide::Left, images_.left, dialogs_);  // cancelled
    names_.saveAs(ImageSide::Left, images_.left, dialogs_);
    // The third request is cancelled, so the fourth still proposes first.bmp; the right side's
    // other.bmp never shows up in the left side's proposals.
    EXPECT_EQ(dialogs_.asked, (std::vector<std::pair<ImageSide, std::string>>{
                                  {ImageSide::Left, ""},
                                  {ImageSide::Right, ""},
                                  {ImageSide::Left, path("first.bmp")},
                                  {ImageSide::Left, path("first.bmp")},
                              }));
    EXPECT_EQ(names_.name(ImageSide::Left), path("second.bmp"));
}

TEST_F(SaveNamesTest, FailedSaveAsKeepsTheNameForTheNextPlainSave) {
    const std::string missing = path("gone/x.bmp");
    dialogs_.answers = {missing};
    EXPECT_THROW(names_.saveAs(ImageSide::Left, images_.left, dialogs_), FileCreateError);
    // The name is kept once the dialog confirms it, even though writing the file threw.
    EXPECT_EQ(names_.name(ImageSide::Left), missing);
    // Creating the folder makes the same path writable; the script is used up, so the retry must
    // succeed without a dialog.
    fs::create_directories(folder_ / "gone");
    names_.save(ImageSide::Left, images_.left, dialogs_);  // tries the same file without asking
    EXPECT_EQ(FileContent(missing), EncodeBmp(images_.left));
}

}  // namespace
}  // namespace stereopair
