// The save menu: which dialog asks, what it proposes, which file each image
// goes to, what the files hold, and what the error box says when it fails.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "app/save_dialogs.h"
#include "app_test_support.h"
#include "support/scripted_dialogs.h"
#include "support/temp_folder.h"
#include "support/unprivileged.h"

namespace {

using stereopair::ImageSide;
using stereopair::testing::FileContent;

// The file is a 32-bit BMP that an independent reader, Qt's, reads back as
// exactly the image's pixels.
void ExpectFileHolds(const std::string& path, const stereopair::StimulusImage& image) {
    const auto bytes = FileContent(path);
    ASSERT_EQ(bytes.size(), 360054u) << path;
    EXPECT_EQ(bytes[28] | (bytes[29] << 8), 32) << path;
    QImage read;
    ASSERT_TRUE(read.load(QFile::decodeName(QByteArray::fromStdString(path)), "BMP")) << path;
    ASSERT_EQ(read.size(), QSize(300, 300)) << path;
    int differing = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) differing += (read.pixel(x, y) & 0xFFFFFFu) != (image.pixel(x, y) & 0xFFFFFFu);
    EXPECT_EQ(differing, 0) << path;
}

class SaveMenu : public ::testing::Test {
protected:
    void SetUp() override {
        // Bytes reach the disk as usual until a test makes the writes fall short.
        TestSetup setup{.dialogs = &dialogs_};
        setup.writeSome = [this](int fd, const void* data, std::size_t size) -> long {
            return shortWrite_ ? shortWrite_(fd, data, size) : ::write(fd, data, size);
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

TEST_F(SaveMenu, FirstPlainSaveAsksAndCancelLeavesTheNameEmpty) {
    for (const auto& [item, side] : {std::pair{"save1", ImageSide::Left}, std::pair{"save2", ImageSide::Right}}) {
        dialogs_.asked.clear();
        dialogs_.answers = {std::nullopt, std::nullopt};
        choose(item);
        ASSERT_EQ(dialogs_.asked.size(), 1u) << item;
        EXPECT_EQ(dialogs_.asked[0].side, side);
        EXPECT_EQ(dialogs_.asked[0].proposed, "");
        EXPECT_EQ(window_->form().saveNames().name(side), "");
        choose(item);
        EXPECT_EQ(dialogs_.asked.size(), 2u) << item << ": after a cancel the next plain save asks again";
    }
    EXPECT_TRUE(std::filesystem::is_empty(temp_.path()));
    EXPECT_TRUE(boxes().empty()) << "a cancel reports nothing";
}

TEST_F(SaveMenu, EachImageKeepsItsOwnNameAndFile) {
    const std::string left = path("left.bmp"), right = path("right.bmp");
    dialogs_.answers = {left};
    choose("saveas1");
    ExpectFileHolds(left, images().left);

    // The right image has no name yet: its own dialog asks, proposing nothing.
    dialogs_.answers = {right};
    choose("save2");
    ASSERT_EQ(dialogs_.asked.size(), 2u);
    EXPECT_EQ(dialogs_.asked[1].side, ImageSide::Right);
    EXPECT_EQ(dialogs_.asked[1].proposed, "");
    ExpectFileHolds(right, images().right);
    ExpectFileHolds(left, images().left);

    // Paint anew; each plain save writes the new picture to its own file, unasked.
    Control<QPushButton>(window_->form(), "Button1")->click();
    choose("save1");
    choose("save2");
    EXPECT_EQ(dialogs_.asked.size(), 2u);
    ExpectFileHolds(left, images().left);
    ExpectFileHolds(right, images().right);

    // Save-as proposes that image's last path.
    dialogs_.answers = {std::nullopt, std::nullopt};
    choose("saveas2");
    choose("saveas1");
    ASSERT_EQ(dialogs_.asked.size(), 4u);
    EXPECT_EQ(dialogs_.asked[2].proposed, right);
    EXPECT_EQ(dialogs_.asked[3].proposed, left);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(SaveMenu, NamesAreUsedAsTheyStand) {
    for (const char* name : {"no extension", "左図 stimulus.png", "file.bmp.txt"}) {
        dialogs_.answers = {path(name)};
        choose("saveas1");
        ExpectFileHolds(path(name), images().left);
    }
    EXPECT_EQ(QDir(QString::fromStdString(temp_.path())).entryList(QDir::Files).size(), 3);
}

TEST_F(SaveMenu, FailuresGoToTheErrorBoxAndKeepTheOldFile) {
    const std::string target = path("kept.bmp");
    {
        std::ofstream old(target, std::ios::binary);
        old << "old content";
    }
    // A short write: nothing replaced, nothing left beside it.
    dialogs_.answers = {target};
    shortWrite_ = [calls = 0](int fd, const void* data, std::size_t size) mutable -> long {
        if (++calls > 1) return 0;
        return ::write(fd, data, std::min<std::size_t>(size, 1000));
    };
    choose("saveas1");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "ストリームへの書き込みエラー.");
    EXPECT_EQ(FileContent(target), std::vector<std::uint8_t>({'o', 'l', 'd', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't'}));
    EXPECT_EQ(QDir(QString::fromStdString(temp_.path())).entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_EQ(window_->form().saveNames().name(ImageSide::Left), target) << "the next plain save retries the same name";

    // A folder that does not exist: the name as used in the message.
    const std::string missing = path("gone/left.bmp");
    dialogs_.answers = {missing};
    choose("saveas2");
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[1].text, QString::fromStdString("ファイル " + missing + " を作成できません."));
    EXPECT_EQ(boxes()[1].caption, "app_tests");
    EXPECT_EQ(dialogs_.asked.size(), 2u);
    choose("save2");
    EXPECT_EQ(dialogs_.asked.size(), 2u) << "a failed save-as keeps its name";
    EXPECT_EQ(boxes().size(), 3u);
}

// Saves over a read-only file through the menu as an ordinary user; 0 when the
// error box says the file cannot be created and the file is as it was.
int SaveOverReadOnlyFileAsUser() {
    namespace fs = std::filesystem;
    int failures = 0;
    const auto check = [&](bool ok, const std::string& what) {
        if (!ok) std::cerr << "failed: " << what << "\n";
        failures += !ok;
    };
    // Made before privileges go, and given to the account, which works in it and clears it.
    std::string folder = (fs::temp_directory_path() / "stereopair-read-only-XXXXXX").string();
    if (!mkdtemp(folder.data())) return 2;
    const std::string target = folder + "/kept.bmp";
    std::ofstream(target, std::ios::binary) << "old content";
    chmod(target.c_str(), 0444);
    const auto account = stereopair::testing::UnprivilegedAccount();
    check(lchown(folder.c_str(), account.uid, account.gid) == 0 && lchown(target.c_str(), account.uid, account.gid) == 0,
          "giving the folder away");
    check(stereopair::testing::BecomeUnprivileged(), "dropping privileges");
    {
        stereopair::testing::ScriptedDialogs dialogs;
        dialogs.answers = {target};
        const auto window = StartedWindow({.dialogs = &dialogs});
        check(window != nullptr, "the window starts");
        if (window) {
            Control<QAction>(window->form(), "saveas1")->trigger();
            check(window->boxes().size() == 1, "one error box");
            if (!window->boxes().empty())
                check(window->boxes()[0].text == QString::fromStdString("ファイル " + target + " を作成できません."),
                      "the box says: " + window->boxes()[0].text.toStdString());
        }
    }
    const auto kept = FileContent(target);
    check(std::string(kept.begin(), kept.end()) == "old content", "the file keeps its content");
    struct stat st {};
    check(stat(target.c_str(), &st) == 0 && (st.st_mode & 07777) == 0444, "the file stays read-only");
    check(std::distance(fs::directory_iterator(folder), fs::directory_iterator()) == 1, "nothing beside the file");
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return failures == 0 ? 0 : 1;
}

// Root may write any file, so this runs as nobody. Privileges must go before
// any Qt object exists: a death test of the "threadsafe" style runs it in a
// fresh run of this binary that runs this test alone.
TEST(SaveMenuAsUser, ReadOnlyTargetGivesTheCreationErrorBoxAndStaysUnchanged) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(SaveOverReadOnlyFileAsUser()), ::testing::ExitedWithCode(0), "");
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
