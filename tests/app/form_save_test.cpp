// The save menu: which dialog asks, what it proposes, which file each image
// goes to, what the files hold, and what the error box says when it fails.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/save_dialogs.h"
#include "app_test_support.h"
#include "scripted_dialogs.h"
#include "support/bmp_reading.h"
#include "support/image_checks.h"
#include "support/temp_folder.h"

namespace {

using stereopair::ImageSide;
using stereopair::testing::FileContent;

// The file is a 32-bit BMP of exactly the image's pixels.
void ExpectFileHolds(const std::string& path, const stereopair::StimulusImage& image) {
    const auto read = stereopair::testing::ReadBmpImage(path);
    ASSERT_TRUE(read) << path << " is no whole 32-bit BMP";
    EXPECT_TRUE(stereopair::testing::SamePixels(*read, image)) << path;
}

// The menu's wiring: which image each item saves, whether it asks, what its
// dialog proposes. Which name is remembered is the save names' own rule, and
// how a file is written the writer's.
class SaveMenu : public ::testing::Test {
protected:
    void SetUp() override {
        // Bytes reach the disk as usual until a test makes the writes fall short.
        TestSetup setup{.dialogs = &dialogs_};
        setup.writeSome = [this](std::span<const std::uint8_t> bytes, const stereopair::SystemWrite& write) -> long {
            return shortWrite_ ? shortWrite_(bytes, write) : write(bytes);
        };
        window_ = StartedWindow(setup);
        ASSERT_NE(window_, nullptr);
    }
    void choose(const char* item) { Control<QAction>(window_->form(), item)->trigger(); }
    std::string path(const char* name) const { return temp_ / name; }
    const stereopair::StimulusPair& images() { return window_->session().pair(); }
    const std::vector<ShownErrorBox>& boxes() { return window_->boxes(); }

    stereopair::testing::TempFolder temp_;
    stereopair::testing::ScriptedDialogs dialogs_;
    stereopair::WriteSome shortWrite_;
    std::unique_ptr<TestWindow> window_;
};

TEST_F(SaveMenu, EachItemSavesItsImageAskingOnlyWhenItMust) {
    using Asked = stereopair::testing::ScriptedDialogs::Asked;
    const std::string left = path("left.bmp"), right = path("right.bmp");
    dialogs_.answers = {left, right, std::nullopt};
    choose("saveas1");                                   // asks for the left image
    choose("save2");                                     // the right image has no name yet: asks
    ExpectFileHolds(left, images().left);
    ExpectFileHolds(right, images().right);
    Control<QPushButton>(window_->form(), "Button1")->click();
    choose("save1");                                     // no dialog: each writes the new picture to its own file
    choose("save2");
    ExpectFileHolds(left, images().left);
    ExpectFileHolds(right, images().right);
    choose("saveas2");                                   // proposes the right image's file; cancelled
    EXPECT_EQ(dialogs_.asked,
              (std::vector<Asked>{{ImageSide::Left, ""}, {ImageSide::Right, ""}, {ImageSide::Right, right}}));
    EXPECT_EQ(QDir(QString::fromStdString(temp_.path())).entryList(QDir::Files | QDir::Hidden).size(), 2);
    EXPECT_TRUE(boxes().empty()) << "a cancel reports nothing";
}

// A save that fails shows the writer's message in the error box; the name
// stays, so the next plain save tries it again without asking.
TEST_F(SaveMenu, AFailedSaveShowsTheWritersMessageAndKeepsTheName) {
    dialogs_.answers = {path("kept.bmp")};
    shortWrite_ = [](std::span<const std::uint8_t>, const stereopair::SystemWrite&) -> long { return 0; };
    choose("saveas1");
    const std::string missing = path("gone/right.bmp");
    shortWrite_ = nullptr;
    dialogs_.answers = {missing};
    choose("saveas2");
    choose("save2");
    ASSERT_EQ(boxes().size(), 3u);
    EXPECT_EQ(boxes()[0].text, "ストリームへの書き込みエラー.");
    EXPECT_EQ(boxes()[1].text, QString::fromStdString("ファイル " + missing + " を作成できません."));
    EXPECT_EQ(boxes()[2].text, boxes()[1].text);
    EXPECT_EQ(boxes()[1].caption, "app_tests");
    EXPECT_EQ(dialogs_.asked.size(), 2u) << "the failed name is kept and tried again";
}

// The real dialogs, driven as a user would: type a name and accept, or cancel.
class RealSaveDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        parent_ = std::make_unique<QWidget>();
        dialogs_ = std::make_unique<QtSaveDialogs>(parent_.get());
    }
    // Answers the next modal dialog once it is open.
    static void answerWhenOpen(std::function<void(QFileDialog&)> answer) {
        QTimer::singleShot(0, [answer] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                ADD_FAILURE() << "no modal file dialog is open";
                return;
            }
            answer(*dialog);
        });
    }
    QString path(const char* name) const { return QString::fromStdString(temp_ / name); }

    stereopair::testing::TempFolder temp_;
    std::unique_ptr<QWidget> parent_;
    std::unique_ptr<QtSaveDialogs> dialogs_;
};

TEST_F(RealSaveDialogs, AreSaveDialogsWithoutQuestionsFilterTitleOrSuffix) {
    const std::pair<ImageSide, const char*> sides[] = {{ImageSide::Left, "SaveDialog1"},
                                                       {ImageSide::Right, "SaveDialog2"}};
    for (const auto& [side, name] : sides) {
        const QFileDialog* d = dialogs_->dialog(side);
        EXPECT_EQ(d->objectName(), name);
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(d->fileMode(), QFileDialog::AnyFile);
        EXPECT_TRUE(d->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_FALSE(d->testOption(QFileDialog::ReadOnly));
        EXPECT_TRUE(d->defaultSuffix().isEmpty());
        EXPECT_LE(d->nameFilters().size(), 1) << "at most Qt's all-files entry";
        EXPECT_TRUE(d->isSizeGripEnabled());
        EXPECT_EQ(d->windowModality(), Qt::ApplicationModal);
    }
    EXPECT_NE(dialogs_->dialog(ImageSide::Left), dialogs_->dialog(ImageSide::Right));
}

TEST_F(RealSaveDialogs, ProposeTheTempFolderOrTheLastPathEvenIfItsFolderHasGone) {
    const QString temp = QtSaveDialogs::initialFolder();
    EXPECT_EQ(temp, QDir::tempPath());
    QFileDialog* d = dialogs_->dialog(ImageSide::Left);

    dialogs_->prepare(ImageSide::Left, "");
    EXPECT_EQ(QDir(d->directory()).canonicalPath(), QDir(temp).canonicalPath());

    const std::string kept = path("kept.bmp").toStdString();
    dialogs_->prepare(ImageSide::Left, kept);
    EXPECT_EQ(QDir(d->directory()).canonicalPath(), QDir(QString::fromStdString(temp_.path())).canonicalPath());
    ASSERT_EQ(d->selectedFiles().size(), 1);
    EXPECT_EQ(d->selectedFiles()[0], path("kept.bmp"));

    const std::string gone = path("gone/inner/left.bmp").toStdString();
    dialogs_->prepare(ImageSide::Left, gone);
    EXPECT_EQ(QDir(d->directory()).canonicalPath(), QDir(temp).canonicalPath());
    ASSERT_EQ(d->selectedFiles().size(), 1);
    EXPECT_EQ(QFileInfo(d->selectedFiles()[0]).fileName(), "left.bmp");
}

TEST_F(RealSaveDialogs, ReturnTheAcceptedPathOrNothingOnCancel) {
    const QString chosen = path("名前 with space");
    answerWhenOpen([chosen](QFileDialog& dialog) {
        dialog.selectFile(chosen);
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    EXPECT_EQ(dialogs_->askFileName(ImageSide::Right, ""), QFile::encodeName(chosen).toStdString());

    answerWhenOpen([](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(dialogs_->askFileName(ImageSide::Right, QFile::encodeName(chosen).toStdString()), std::nullopt);
}

}  // namespace
