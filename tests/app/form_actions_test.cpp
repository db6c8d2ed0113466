// What the window's events do: each control forwards to the session, so it
// paints exactly what the session paints from the same state; the start-up
// pair comes once; radio groups act only when their selection moves; errors
// reach the error box; a recorded window records what was done.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <map>

#include "app/error_box.h"
#include "app/radio_group.h"
#include "app/stimulus_view.h"
#include "app_test_support.h"
#include "window/failure.h"
#include "session/recorder.h"
#include "stimulus/errors.h"
#include "support/image_checks.h"
#include "support/memory_sink.h"
#include "scripted_dialogs.h"
#include "support/temp_folder.h"

namespace {

using stereopair::Field;
using stereopair::OccluderShape;
using stereopair::Press;
using stereopair::Session;
using stereopair::StimulusType;

// Another window takes the focus and gives it back.
void SwitchAwayAndBack(TForm1& form) {
    // A failed ASSERT leaves only this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop their own test as well.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
}

TEST(StartUp, TheWindowIsBuiltWithTheStartUpPairAndNoActivationPaintsAnother) {
    // A bare session activated once is the reference for the whole test. The window's session has
    // to equal it at each stage, so an activation that painted again would have to leave no trace
    // at all to pass.
    Session expected;
    expected.activate();
    TestWindow window;
    EXPECT_TRUE(SameState(window.session(), expected)) << "painted when the window is built, before it shows";

    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.form()));
    EXPECT_TRUE(SameState(window.session(), expected)) << "after the first activation";

    // The focus goes away and back; then a minimise and restore.
    ASSERT_NO_FATAL_FAILURE(SwitchAwayAndBack(window.form()));
    window->showMinimized();
    window->showNormal();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.form()));
    EXPECT_TRUE(SameState(window.session(), expected)) << "after reactivation";
    EXPECT_TRUE(window.boxes().empty());
}

// Keeps the window from ever seeing its activation, and notes for each image
// view whether its first paint showed the image expected.
class NeverActive : public QObject {
public:
    // Holds both arguments by reference and filters events of the form and its views, so the form
    // and the expected pair must outlive this object. It has to exist before the window is shown,
    // or it would miss the first paints.
    NeverActive(TForm1& form, const stereopair::StimulusPair& expected) : form_(form), expected_(expected) {
        form.installEventFilter(this);
        for (const char* name : {"Image1", "Image2"}) Control<StimulusView>(form, name)->installEventFilter(this);
    }
    std::map<QString, bool> firstPaintShowedExpected;

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Returning true stops the event here, so the form's own handler never gets
        // WindowActivate. The form's other events pass through.
        if (watched == &form_) return event->type() == QEvent::WindowActivate;
        const auto* view = qobject_cast<StimulusView*>(watched);
        // A filter runs before the view handles its paint event, so image() is what the view is
        // about to draw. Once a view has an entry, its later paints are ignored; a pair that
        // arrived late could otherwise turn a false into a true.
        if (view && event->type() == QEvent::Paint && !firstPaintShowedExpected.count(view->objectName())) {
            const auto& expected = view->objectName() == "Image1" ? expected_.left : expected_.right;
            // A view without an image, or with one not yet created, is noted as false before its
            // pixels would be read.
            firstPaintShowedExpected[view->objectName()] =
                view->image() && view->image()->created() && stereopair::testing::SamePixels(*view->image(), expected);
        }
        // The paint must still reach the view; this object watches it without replacing it.
        return false;
    }

private:
    TForm1& form_;
    const stereopair::StimulusPair& expected_;
};

// The watcher swallows the activation event, so a pair painted by an activation handler would
// never appear here. Passing means that the pair was there from the building of the window.
TEST(StartUp, TheFirstFrameShowsThePairPixelForPixelWithoutTheWindowEverBeingActive) {
    Session expected;
    expected.activate();
    TestWindow window;
    // Declared last, so it is destroyed before the session and the window that it refers to.
    NeverActive watch(window.form(), expected.pair());

    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.form()));
    // The window can count as exposed before both views have painted, so the test waits until each
    // has left its entry. The entries are checked only after that, since operator[] on a missing
    // name would add a false one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.firstPaintShowedExpected.size() == 2; }));
    EXPECT_TRUE(watch.firstPaintShowedExpected["Image1"]) << "the left view's first paint lacked the pair";
    EXPECT_TRUE(watch.firstPaintShowedExpected["Image2"]) << "the right view's first paint lacked the pair";

    for (const auto side : {stereopair::ImageSide::Left, stereopair::ImageSide::Right}) {
        const char* name = side == stereopair::ImageSide::Left ? "Image1" : "Image2";
        const auto& image = window.session().pair()[side];
        const QImage shown = Control<QWidget>(window.form(), name)->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Checked before the pixels, because the comparison needs one grabbed pixel for each image
        // pixel. With a device pixel ratio of 2 the grab would be 600 x 600.
        ASSERT_EQ(shown.size(), QSize(300, 300)) << name;
        EXPECT_EQ(DifferingPixels(shown, image), 0) << name;
    }
}

// An image of another size than its place is shown from its own size: each
// pixel a k x k block for the largest whole k that fits, and an image larger
// than its place from its top-left corner.
TEST(StartUp, TheViewsShowAnImageOfAnySizeAtTheLargestWholeScaleThatFits) {
    for (const int size : {16, 100, 150, 299, 600}) {
        SCOPED_TRACE(size);
        // The size has to be set in prepare: the start-up pair is painted while the window is
        // built, so a change made afterwards would come too late for it.
        TestWindow window({.prepare = [size](Session& s) { s.setOption(stereopair::Option::ImageSize, size); }});
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.form()));
        for (const char* name : {"Image1", "Image2"}) {
            // The std::string makes this a comparison of text; two const char* would be compared
            // by address.
            const auto& image = window.session().pair()[name == std::string("Image1") ? stereopair::ImageSide::Left
                                                                                     : stereopair::ImageSide::Right];
            ASSERT_EQ(image.width(), size);
            // This QImage wraps the session's own pixels without copying them, at four bytes a
            // pixel and with no padding between rows. It is valid only while the session keeps
            // that image, so nothing may repaint between here and the comparison.
            const QImage pixels(reinterpret_cast<const uchar*>(image.data()), size, size, size * 4,
                                QImage::Format_RGB32);
            const QImage shown =
                Control<QWidget>(window.form(), name)->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // k is the side of the block that one image pixel fills. Size 16 gives 300 / 16 = 18
            // and covers 288 pixels a side; 299 gives 1 and covers 299. For 600 the division gives
            // 0, which max raises to 1, and min limits the covered part to 300, the image's
            // top-left quarter. What lies outside the covered part is not compared.
            const int k = std::max(1, 300 / size), covered = std::min(300, size * k);
            int differing = 0;
            // Whole division maps a shown pixel back to its source: with k = 18, columns 0 to 17
            // come from image column 0 and column 18 from image column 1.
            for (int y = 0; y < covered; ++y)
                for (int x = 0; x < covered; ++x) differing += shown.pixel(x, y) != pixels.pixel(x / k, y / k);
            EXPECT_EQ(differing, 0) << name << " at " << k << " x " << k;
        }
    }
}

// Only a field changed before the window is built can make the start-up pair
// fail; the box waits until the window is there, and comes once.
TEST(StartUp, AnErrorAtStartUpIsShownOnceAndLeavesTheImagesAsFarAsPainted) {
    // Used for the reference session and, through prepare, for the window's session, so both fail
    // from the same starting state.
    const auto changeField = [](Session& session) { session.setField(Field::Edit13, "four"); };
    Session expected;
    changeField(expected);
    // The reference has to fail as well. Whatever it had painted by then is what the window's
    // session is expected to hold.
    ASSERT_FALSE(FailureOf([&] { expected.activate(); }).empty());
    TestWindow window({.prepare = changeField});
    EXPECT_EQ(Control<QLineEdit>(window.form(), "Edit13")->text(), "four");
    EXPECT_TRUE(window.boxes().empty()) << "a box before the window shows";
    EXPECT_TRUE(SameState(window.session(), expected));
    EXPECT_EQ(window.session().pair().left.created(), expected.pair().left.created());

    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.form()));
    // Being active does not yet mean that the box has come, so the test waits for it separately.
    // The exact count is asserted afterwards.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.boxes().empty(); }));
    ASSERT_EQ(window.boxes().size(), 1u);
    EXPECT_EQ(window.boxes()[0].text, "'four' は数値ではありません.");
    EXPECT_TRUE(SameState(window.session(), expected));

    ASSERT_NO_FATAL_FAILURE(SwitchAwayAndBack(window.form()));
    EXPECT_EQ(window.boxes().size(), 1u) << "reactivation must not run the start-up action again";
    EXPECT_TRUE(SameState(window.session(), expected));
}

// One row per binding and selection: which control is clicked and which
// press of the session it stands for.
struct Binding {
    const char* control;
    // Index from 0 of the item clicked in RadioGroup1 before the button is pressed; it must equal
    // ItemNumber of the session's stimulus type.
    int stimulusType;
    // The same for RadioGroup2 and the session's occluder shape.
    int occluderShape;
    Press press;
};

// Named by the test's own name; the default would dump the row's bytes.
void PrintTo(const Binding& row, std::ostream* out) { *out << row.control; }

class Bindings : public ::testing::TestWithParam<Binding> {};

TEST_P(Bindings, ClickPaintsWhatTheSessionPaintsFromTheSameState) {
    const Binding& row = GetParam();
    auto window = StartedWindow();
    ASSERT_NE(window, nullptr);
    // These clicks may redraw the images, so the reference sessions are copied only after them.
    // Clicking the item that is already selected, such as type 2 in a new window, changes nothing,
    // and the row still holds.
    QTest::mouseClick(Control<RadioGroup>(window->form(), "RadioGroup1")->items()[row.stimulusType], Qt::LeftButton);
    QTest::mouseClick(Control<RadioGroup>(window->form(), "RadioGroup2")->items()[row.occluderShape], Qt::LeftButton);
    EXPECT_EQ(ItemNumber(window->session().stimulusType()), row.stimulusType);
    EXPECT_EQ(ItemNumber(window->session().occluderShape()), row.occluderShape);
    // Fields are read afresh: change a few that the painters use.
    for (const auto& [name, text] : {std::pair{"Edit13", "7"}, {"Edit14", "3"}, {"Edit10", "90"}, {"Edit6", "128"}})
        Control<QLineEdit>(window->form(), name)->setText(text);
    // Set after the clicks, so that the presses start from a fixed random state whatever the
    // clicks have drawn.
    window->session().setRandomState(0x9E3779B9u);

    for (int press = 1; press <= 2; ++press) {
        // A fresh copy for each press. The second one carries over the fields, images and random
        // state that the first press left, so a button that works only from its first state would
        // be caught. The copy has to be taken before the click.
        Session expected = window->session();
        expected.press(row.press);
        Control<QPushButton>(window->form(), row.control)->click();
        EXPECT_TRUE(SameState(window->session(), expected)) << row.control << " press " << press;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryButton, Bindings,
    ::testing::Values(Binding{"Button1", 2, 0, Press::DrawSparse}, Binding{"Button1", 0, 0, Press::DrawSparse},
                      Binding{"Button2", 2, 0, Press::DrawOccluder}, Binding{"Button2", 0, 1, Press::DrawOccluder},
                      Binding{"Button3", 0, 1, Press::DrawAll}, Binding{"Button3", 2, 1, Press::DrawAll},
                      Binding{"Button4", 0, 0, Press::DrawJulesz}, Binding{"Button5", 1, 0, Press::DrawAll},
                      Binding{"Button5", 2, 0, Press::DrawAll}),
    [](const auto& info) {
        // The control alone would not do as a name: Button1 has two rows, and gtest rejects
        // duplicates. With both indexes a row reads Button1_type2_shape0, which keeps to the
        // letters, digits and underscores that gtest allows.
        return std::string(info.param.control) + "_type" + std::to_string(info.param.stimulusType) + "_shape" +
               std::to_string(info.param.occluderShape);
    });

TEST(RadioGroups, MovingTheSelectionRedrawsByTypeAndReclickingDoesNothing) {
    auto window = StartedWindow();
    ASSERT_NE(window, nullptr);
    auto* type = Control<RadioGroup>(window->form(), "RadioGroup1");
    auto* occluder = Control<RadioGroup>(window->form(), "RadioGroup2");

    // "phantom (sparse)" chosen with the mouse.
    Session expected = window->session();
    // This one reference session is carried through the whole test. It gets one call for each move
    // of a selection and none for a re-click, so the window must act exactly as often to stay
    // equal to it.
    expected.selectType(StimulusType::PhantomSparse);
    QTest::mouseClick(type->items()[0], Qt::LeftButton);
    EXPECT_EQ(window->session().stimulusType(), StimulusType::PhantomSparse);
    EXPECT_TRUE(SameState(window->session(), expected)) << "type moved to 0";

    // The same item again, by mouse and by Space: nothing.
    QTest::mouseClick(type->items()[0], Qt::LeftButton);
    // Space clicks a radio button from the keyboard, a second way to choose the item that is
    // already selected.
    QTest::keyClick(type->items()[0], Qt::Key_Space);
    EXPECT_TRUE(SameState(window->session(), expected)) << "type re-clicked";

    // "diamond": the stereogram of the selected type again, and no occluder.
    expected.selectOccluder(OccluderShape::Diamond);
    QTest::mouseClick(occluder->items()[1], Qt::LeftButton);
    EXPECT_TRUE(SameState(window->session(), expected)) << "occluder moved to diamond";
    QTest::mouseClick(occluder->items()[1], Qt::LeftButton);
    EXPECT_TRUE(SameState(window->session(), expected)) << "occluder re-clicked";

    // The arrow keys move the selection too, and each move redraws once.
    type->items()[0]->setFocus();
    expected.selectType(StimulusType::CaptureSparse);
    QTest::keyClick(type->items()[0], Qt::Key_Down);
    EXPECT_EQ(type->itemIndex(), 1);
    EXPECT_TRUE(SameState(window->session(), expected)) << "type moved to 1 by arrow key";

    expected.selectType(StimulusType::CaptureJulesz);
    // The arrow key moves the focus along with the selection. Item 0 no longer has it, so the
    // second key goes to whichever widget is focused now.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(type->itemIndex(), 2);
    EXPECT_TRUE(SameState(window->session(), expected)) << "type moved to 2 by arrow key";
}

TEST(RadioGroups, SettingTheSelectionInCodeDoesNotFire) {
    auto window = StartedWindow();
    ASSERT_NE(window, nullptr);
    const Session before = window->session();
    // The window starts on type 2, so index 0 is a real move of the selection; setting the index
    // it already had would prove nothing.
    Control<RadioGroup>(window->form(), "RadioGroup1")->setItemIndex(0);
    Control<RadioGroup>(window->form(), "RadioGroup2")->setItemIndex(1);
    EXPECT_TRUE(SameState(window->session(), before));
    // The group and the session now disagree on purpose: setItemIndex moves the selection shown
    // without telling the session.
    EXPECT_EQ(window->session().stimulusType(), StimulusType::CaptureJulesz);
}

// Texts nobody should type, in the field a button reads: the box quotes the
// whole text literally, never as markup, and nothing is painted.
TEST(ErrorBox, ShowsTheWholeFieldTextPlainWithTheTitleAndLeavesTheWindowAsItWas) {
    struct Case {
        const char* edit;
        QString text;
        // Must be a button whose painting reads the field in `edit`, or no error would come. Edit6
        // and Edit10 are therefore paired with Button2, which draws the occluder.
        const char* button;
    };
    // The rows hold text that some layer might act on instead of showing: tags, entities,
    // direction marks, joined emoji, a NUL, terminal escapes and printf conversions. "1 2" checks
    // that a number followed by more text is refused as a whole.
    const Case cases[] = {
        {"Edit12", "<b>x</b>", "Button4"},
        {"Edit13", "<img src=x onerror=alert(1)>", "Button1"},
        {"Edit6", "&lt;12&gt; &amp;", "Button2"},
        {"Edit9", "1 2", "Button5"},
        {"Edit14", "<font color=red>1</font>", "Button3"},
        {"Edit12", QString::fromUtf8("\u202e12\u200f"), "Button4"},
        {"Edit13", QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd \u0661\u0662"), "Button5"},
        {"Edit6", QString::fromUtf8("12\U0001F600\U0001F469\u200d\U0001F469\u200d\U0001F467"), "Button2"},
        {"Edit14", "1\t2", "Button1"},
        {"Edit14", QString::fromUtf8("1\0<i>2</i>", 9), "Button4"},  // a NUL does not end the message
        {"Edit10", "\x1b[31m12\x7f", "Button2"},
        {"Edit12", "%s%n", "Button1"},
        {"Edit12", QString(99999, u'7') + u'x', "Button4"},  // no length limit: read and quoted whole
    };
    for (const Case& c : cases) {
        // Cut to 40 characters because the last row is 100,000 long and would flood the output of
        // a failure.
        SCOPED_TRACE(c.text.left(40).toStdString());
        // Each row gets a new window, so the box list starts empty and no earlier row's text is
        // left in a field.
        auto window = StartedWindow();
        ASSERT_NE(window, nullptr);
        auto* edit = Control<QLineEdit>(window->form(), c.edit);
        edit->setText(c.text);
        // QLineEdit cuts its text at 32767 characters unless told otherwise, which would shorten
        // the last row before the button ever read it.
        EXPECT_EQ(edit->text(), c.text);
        // Copied after the edit, because the field's text belongs to the session's state. What is
        // compared below is then the effect of the click alone.
        const Session before = window->session();
        Control<QPushButton>(window->form(), c.button)->click();

        ASSERT_EQ(window->boxes().size(), 1u);
        const ShownErrorBox& box = window->boxes()[0];
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_EQ(box.buttons, QMessageBox::Ok);
        // The same text as the program name that TestApplication hands to QApplication.
        EXPECT_EQ(box.caption, "app_tests");
        EXPECT_EQ(box.text, u'\'' + c.text + QString::fromUtf8("' は数値ではありません."));
        EXPECT_EQ(box.format, Qt::PlainText);
        // Read in the callback that stands in for showing the box, so the modality has to be set
        // before that callback is called.
        EXPECT_NE(box.modality, Qt::NonModal);
        EXPECT_TRUE(SameState(window->session(), before));
    }
}

TEST(ErrorBox, TheBoxItselfRendersMarkupLiterally) {
    TestApplication();
    auto box = MakeErrorBox(nullptr, "t", "<b>x</b>");
    bool literal = false;
    // The message may sit in a label or in a text view, and one visible match is enough. The box
    // is never shown here, so isVisible() would be false for its children; isHidden() tells only
    // whether a widget was hidden explicitly. A label must also be set to plain text, since text()
    // returns the markup unchanged even when it is rendered.
    for (const QLabel* label : box->findChildren<QLabel*>())
        literal |= !label->isHidden() && label->text() == "<b>x</b>." && label->textFormat() == Qt::PlainText;
    // Had the view parsed the message as markup, toPlainText() would return "x." without the tags.
    for (const QTextEdit* view : box->findChildren<QTextEdit*>())
        literal |= !view->isHidden() && view->toPlainText() == "<b>x</b>.";
    EXPECT_TRUE(literal) << "nothing the box shows holds the message as plain text";
}

using stereopair::testing::MemorySink;

TEST(Recording, TheWindowsActionsBecomeTheRecordsLines) {
    stereopair::testing::TempFolder temp;
    MemorySink sink;
    stereopair::Recorder recorder(sink);
    // The setup passes plain pointers to the dialogs and the recorder, so they and the sink are
    // declared before the window and outlive it.
    stereopair::testing::ScriptedDialogs dialogs;
    const std::string saved = temp / "left.bmp";
    // One answer for two saves: saveas1 uses it, and save1 has to write to the same path again
    // without asking.
    dialogs.answers = {saved};
    auto window = StartedWindow({.dialogs = &dialogs, .recorder = &recorder});
    ASSERT_NE(window, nullptr);
    auto* edit13 = Control<QLineEdit>(window->form(), "Edit13");
    QTest::keyClicks(edit13, "0");                 // "40"
    Control<QLineEdit>(window->form(), "Edit12")->setText("a\nb");
    // Field changes are recorded when the next action runs, not as they are typed. At the click on
    // Button1 below, Edit12 holds its old text again while Edit13 has changed, so disparity=40
    // comes just before draw-sparse.
    Control<QLineEdit>(window->form(), "Edit12")->setText("0");  // back as it was: no line
    Control<QPushButton>(window->form(), "Button1")->click();
    QTest::mouseClick(Control<RadioGroup>(window->form(), "RadioGroup1")->items()[1], Qt::LeftButton);
    // A re-click is no action, so type=1 is expected once.
    QTest::mouseClick(Control<RadioGroup>(window->form(), "RadioGroup1")->items()[1], Qt::LeftButton);
    QTest::mouseClick(Control<RadioGroup>(window->form(), "RadioGroup2")->items()[1], Qt::LeftButton);
    Control<QPushButton>(window->form(), "Button2")->click();
    // Button3 and Button5 both stand for Press::DrawAll, so each leaves the line draw-all and the
    // record does not tell them apart.
    Control<QPushButton>(window->form(), "Button3")->click();
    Control<QPushButton>(window->form(), "Button4")->click();
    Control<QPushButton>(window->form(), "Button5")->click();
    Control<QAction>(window->form(), "saveas1")->trigger();
    Control<QAction>(window->form(), "save1")->trigger();
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"disparity=40", "draw-sparse", "type=1", "occluder=1",
                                                    "draw-occluder", "draw-all", "draw-julesz", "draw-all",
                                                    "save-left=" + saved, "save-left=" + saved}));
    EXPECT_TRUE(window->boxes().empty());
}

TEST(Recording, AWriteThatFailsIsShownOnceAndTheWindowGoesOn) {
    // This sink takes one line and fails on the next with the message given, so Button4 is
    // recorded and Button1 meets the failure.
    MemorySink sink(1, "/r/record.txt: No space left on device");
    stereopair::Recorder recorder(sink);
    auto window = StartedWindow({.recorder = &recorder});
    ASSERT_NE(window, nullptr);
    Control<QPushButton>(window->form(), "Button4")->click();
    EXPECT_TRUE(window->boxes().empty());

    // Copied before the click that fails to record. The press must still paint as it would without
    // a recorder.
    Session expected = window->session();
    expected.press(Press::DrawSparse);
    Control<QPushButton>(window->form(), "Button1")->click();
    ASSERT_EQ(window->boxes().size(), 1u);
    EXPECT_EQ(window->boxes()[0].text, "記録を停止しました: /r/record.txt: No space left on device.");
    EXPECT_EQ(window->boxes()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(SameState(window->session(), expected)) << "the action ran";

    expected.press(Press::DrawAll);
    // A press after the failure: recording has stopped, so it must paint as usual and raise no
    // second box.
    Control<QPushButton>(window->form(), "Button5")->click();
    EXPECT_EQ(window->boxes().size(), 1u) << "one box only";
    EXPECT_TRUE(SameState(window->session(), expected));
    // Only the line written before the failure is there; neither the failed one nor one for
    // Button5 was added later.
    EXPECT_EQ(sink.lines, std::vector<std::string>{"draw-julesz"});
}

}  // namespace
