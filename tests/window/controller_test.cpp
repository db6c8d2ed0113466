// The window without its toolkit: which handler each control's event runs,
// the redraw by type of both radio groups, what a failure shows and in which
// order, the start-up pair and its error, and the save menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "export/bmp_file.h"
#include "scripted_dialogs.h"
#include "session/recorder.h"
#include "support/bmp_reading.h"
#include "support/image_checks.h"
#include "support/memory_sink.h"
#include "support/temp_folder.h"
#include "window/controller.h"

namespace stereopair {
namespace {

using testing::MemorySink;
using testing::SameState;
using testing::ScriptedDialogs;

// What the window showed, in order: "images" for both images repainted, the
// error box's message otherwise.
class ShownView : public WindowView {
public:
    std::vector<std::string> shown;
    void showImages() override { shown.emplace_back("images"); }
    void showError(std::string_view message) override { shown.emplace_back(message); }
};

// A started window's controller on a session of its own, as both views make it.
struct Window {
    explicit Window(Recorder* recorder = nullptr)
        : session(&saver), controller(session, view, dialogs, recorder, "/usr/bin/Stereopair.bin") {
        session.setObserver(recorder);
        controller.startUp();
        controller.shown();
    }
    BmpFileSaver saver;
    Session session;
    ShownView view;
    ScriptedDialogs dialogs;
    WindowController controller;
};

struct RecordLines {
    RecordLines(std::size_t failFrom, std::string reason) : sink(failFrom, std::move(reason)) {}
    MemorySink sink;
    Recorder recorder{sink};
};

// The same, recorded; the record's lines from `failFrom` on cannot be written.
struct Recorded : RecordLines, Window {
    explicit Recorded(std::size_t failFrom = SIZE_MAX, std::string reason = "disk full")
        : RecordLines(failFrom, std::move(reason)), Window(&recorder) {}
};

TEST(Controller, EachControlRunsItsHandlerAndPaintsWhatTheSessionPaints) {
    const struct {
        const char* control;
        Handler handler;
        int stimulusType;
        Press press;
    } rows[] = {
        {"Button1", &WindowController::Button1Click, 2, Press::DrawSparse},
        {"Button1", &WindowController::Button1Click, 0, Press::DrawSparse},
        {"Button2", &WindowController::Button2Click, 2, Press::DrawOccluder},
        {"Button3", &WindowController::RadioGroup1Click, 0, Press::DrawAll},
        {"Button3", &WindowController::RadioGroup1Click, 2, Press::DrawAll},
        {"Button4", &WindowController::Button4Click, 0, Press::DrawJulesz},
        {"Button5", &WindowController::RadioGroup1Click, 1, Press::DrawAll},
        {"Button5", &WindowController::RadioGroup1Click, 2, Press::DrawAll},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.control) + " type " + std::to_string(row.stimulusType));
        EXPECT_EQ(HandlerOf(row.control), row.handler);
        Window window;
        window.controller.selectionMoved("RadioGroup1", row.stimulusType, nullptr);
        window.controller.fieldChanged(Field::Edit13, "7");
        window.view.shown.clear();
        for (int press = 1; press <= 2; ++press) {
            Session expected = window.session;
            expected.press(row.press);
            EXPECT_TRUE(window.controller.clicked(row.control, nullptr));
            EXPECT_TRUE(SameState(window.session, expected)) << "press " << press;
        }
        EXPECT_EQ(window.view.shown, (std::vector<std::string>{"images", "images"}));
    }
    // The close button closes the window itself; the rest are no controls of the window's.
    Window window;
    const Session before = window.session;
    for (const char* control : {"BitBtn1", "file1", "Edit1", "Button6", "", "button1"}) {
        EXPECT_EQ(HandlerOf(control), nullptr) << control;
        EXPECT_FALSE(window.controller.clicked(control, nullptr)) << control;
    }
    EXPECT_TRUE(SameState(window.session, before));
    EXPECT_TRUE(window.view.shown.empty());
}

// Both groups' clicks go through their own handler, whose one body redraws
// by type; the record says which selection moved, so a replay moves it too.
TEST(Controller, RadioGroupsRedrawByTypeThroughTheirHandlersAndRecordTheMove) {
    EXPECT_EQ(HandlerOf("RadioGroup1"), &WindowController::RadioGroup1Click);
    EXPECT_EQ(HandlerOf("RadioGroup2"), &WindowController::RadioGroup2Click);
    Recorded window;
    WindowController& controller = window.controller;

    Session expected = window.session;
    expected.selectOccluder(OccluderShape::Diamond);
    controller.selectionMoved("RadioGroup2", 1, nullptr);
    EXPECT_TRUE(SameState(window.session, expected)) << "the dense pair again, no occluder";
    EXPECT_EQ(window.session.occluderShape(), OccluderShape::Diamond);

    expected.selectType(StimulusType::PhantomSparse);
    controller.selectionMoved("RadioGroup1", 0, nullptr);
    EXPECT_TRUE(SameState(window.session, expected));
    EXPECT_EQ(controller.shownType(), StimulusType::PhantomSparse);

    // Now that the session holds both selections, the same handler draws again.
    expected.press(Press::DrawAll);
    controller.RadioGroup2Click(nullptr);
    EXPECT_TRUE(SameState(window.session, expected));
    expected.press(Press::DrawAll);
    controller.clicked("Button5", nullptr);
    EXPECT_TRUE(SameState(window.session, expected));

    controller.selectionMoved("RadioGroup3", 1, nullptr);  // no such group: nothing
    EXPECT_TRUE(SameState(window.session, expected));
    EXPECT_EQ(window.sink.lines, (std::vector<std::string>{"occluder=1", "type=0", "draw-all", "draw-all"}));
    EXPECT_EQ(window.view.shown, (std::vector<std::string>{"images", "images", "images"}));
}

// A failed handler keeps what it painted; the images are shown first, then a
// stopped record's reason, then the handler's own error, each once.
TEST(Controller, AFailureIsShownAfterTheImagesAndAfterTheRecordsStop) {
    Recorded window(1, "/r/record.txt: No space left on device");
    WindowController& controller = window.controller;
    controller.clicked("Button4", nullptr);
    EXPECT_EQ(window.view.shown, std::vector<std::string>{"images"});

    controller.fieldChanged(Field::Edit12, "abc");
    const Session before = window.session;
    controller.clicked("Button4", nullptr);
    EXPECT_EQ(window.view.shown, (std::vector<std::string>{"images", "images",
                                                           "記録を停止しました: /r/record.txt: No space left on device",
                                                           "'abc' は数値ではありません"}));
    EXPECT_TRUE(SameState(window.session, before)) << "nothing painted";

    window.view.shown.clear();
    controller.clicked("Button1", nullptr);
    EXPECT_EQ(window.view.shown, (std::vector<std::string>{"images", "'abc' は数値ではありません"}))
        << "the record's stop is told once";
    EXPECT_EQ(window.sink.lines, std::vector<std::string>{"draw-julesz"});
}

TEST(Controller, TheStartUpPairIsPaintedOnceAndItsErrorWaitsForTheWindow) {
    BmpFileSaver saver;
    Session session(&saver);
    session.setField(Field::Edit13, "four");
    ShownView view;
    ScriptedDialogs dialogs;
    WindowController controller(session, view, dialogs, nullptr, "C:/tools/PROJECT1.EXE");
    EXPECT_EQ(controller.title(), "Project1");
    EXPECT_FALSE(controller.startUp()) << "it failed before it painted";
    EXPECT_TRUE(session.activated());
    EXPECT_TRUE(view.shown.empty()) << "nothing shown before the window is";
    controller.shown();
    controller.shown();
    EXPECT_EQ(view.shown, std::vector<std::string>{"'four' は数値ではありません"});

    Session fresh(&saver);
    ShownView freshView;
    WindowController painting(fresh, freshView, dialogs, nullptr, "stereopair");
    Session expected;
    expected.activate();
    EXPECT_TRUE(painting.startUp());
    EXPECT_FALSE(painting.startUp()) << "once per run";
    painting.shown();
    EXPECT_TRUE(SameState(fresh, expected));
    EXPECT_TRUE(freshView.shown.empty());
}

TEST(Controller, TheSaveMenuWritesUnderEachImagesNameAndRetriesAFailedName) {
    testing::TempFolder temp;
    Window window;
    const std::string left = temp / "left", missing = (temp.path() / "no folder" / "x.bmp").string();
    window.dialogs.answers = {left, std::nullopt, missing, temp / "unused.bmp"};
    window.controller.clicked("saveas1", nullptr);
    window.controller.clicked("save1", nullptr);   // no dialog now
    window.controller.clicked("save2", nullptr);   // asks, cancelled: nothing
    window.controller.clicked("saveas2", nullptr); // a folder that is not there
    const auto leftImage = testing::ReadBmpImage(left);
    ASSERT_TRUE(leftImage);
    EXPECT_TRUE(testing::SamePixels(*leftImage, window.session.pair().left));
    EXPECT_FALSE(std::filesystem::exists(missing));
    ASSERT_EQ(window.view.shown.size(), 5u);
    EXPECT_EQ(window.view.shown[4], "ファイル " + missing + " を作成できません");

    std::filesystem::create_directory(temp.path() / "no folder");
    window.controller.clicked("save2", nullptr);  // the failed name again, without asking
    const auto rightImage = testing::ReadBmpImage(missing);
    ASSERT_TRUE(rightImage);
    EXPECT_TRUE(testing::SamePixels(*rightImage, window.session.pair().right));
    EXPECT_EQ(window.controller.saveNames().name(ImageSide::Left), left);
    EXPECT_EQ(window.controller.saveNames().name(ImageSide::Right), missing);
    EXPECT_EQ(window.dialogs.answers.size(), 1u) << "three dialogs only";
}

}  // namespace
}  // namespace stereopair
