// What the window's events do: each binding paints exactly what the core
// paints from the same random state, the start-up pair comes once, radio
// groups act only when their selection moves, and errors reach the error box.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "app/error_box.h"
#include "app/radio_group.h"
#include "app_test_support.h"
#include "stimulus/errors.h"
#include "stimulus/painters.h"

namespace {

using stereopair::RandomState;
using stereopair::StimulusPair;

// The window's images and random state, to replay an action on.
struct Snapshot {
    StimulusPair images;
    RandomState random;
};
Snapshot Take(TForm1& form) { return {form.images(), form.randomState()}; }

void ExpectSameAs(TForm1& form, const Snapshot& expected, const std::string& what) {
    EXPECT_TRUE(form.images().left == expected.images.left) << what << ": left image";
    EXPECT_TRUE(form.images().right == expected.images.right) << what << ": right image";
    EXPECT_EQ(form.randomState().value, expected.random.value) << what << ": random state";
}

// Another window takes the focus and gives it back.
void SwitchAwayAndBack(TForm1& form) {
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
}

TEST(StartUp, FirstActivationPaintsTheDensePairOnceOnly) {
    TestApplication();
    TForm1 form;
    EXPECT_FALSE(form.images().left.created()) << "nothing is painted before the window is active";
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    Snapshot expected;
    stereopair::drawJulesz(ReplayFields(), expected.images, expected.random);
    ExpectSameAs(form, expected, "start-up pair");
    EXPECT_NE(expected.random.value, 0u);

    // The focus goes away and back; then a minimise and restore.
    ASSERT_NO_FATAL_FAILURE(SwitchAwayAndBack(form));
    form.showMinimized();
    form.showNormal();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ExpectSameAs(form, expected, "after reactivation");
}

TEST(StartUp, ImagesShowTheBackgroundUntilPaintedThenThePixels1to1) {
    TestApplication();
    TForm1 form;
    auto* view = Control<QWidget>(form, "Image1");
    ASSERT_NE(view, nullptr);
    const QColor background = form.centralWidget()->palette().color(QPalette::Window);
    const QImage before = view->grab().toImage();
    EXPECT_EQ(before.pixelColor(150, 150), background);

    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    for (const char* name : {"Image1", "Image2"}) {
        const auto& image = std::string_view(name) == "Image1" ? form.images().left : form.images().right;
        const QImage shown = Control<QWidget>(form, name)->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), QSize(300, 300)) << name;
        int differing = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 300; ++x)
                differing += (shown.pixel(x, y) & 0xFFFFFFu) != (image.pixel(x, y) & 0xFFFFFFu);
        EXPECT_EQ(differing, 0) << name;
    }
}

TEST(StartUp, AnErrorAtStartUpIsShownOnceAndLeavesTheImagesAsFarAsPainted) {
    TestApplication();
    TForm1 form;
    ErrorBoxes boxes(form);
    Control<QLineEdit>(form, "Edit13")->setText("four");
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "'four' は数値ではありません.");

    Snapshot expected;
    EXPECT_THROW(stereopair::drawJulesz(ReplayFields({{13, "four"}}), expected.images, expected.random),
                 stereopair::ActionError);
    ExpectSameAs(form, expected, "after the failed start-up");
    EXPECT_EQ(form.images().left.created(), expected.images.left.created());

    ASSERT_NO_FATAL_FAILURE(SwitchAwayAndBack(form));
    EXPECT_EQ(boxes.shown().size(), 1u) << "reactivation must not run the start-up action again";
}

// One row per binding and selection: which control is clicked and what the
// core must then paint.
struct Binding {
    const char* control;
    int stimulusType;
    int occluderShape;
    std::function<void(const stereopair::FieldSource&, Snapshot&)> expected;
};

void Julesz(const stereopair::FieldSource& f, Snapshot& s) { stereopair::drawJulesz(f, s.images, s.random); }
auto Sparse(int type) {
    return [type](const stereopair::FieldSource& f, Snapshot& s) { stereopair::drawSparse(f, type, s.images, s.random); };
}
auto Occluder(int shape) {
    return [shape](const stereopair::FieldSource& f, Snapshot& s) { stereopair::drawOccluder(f, shape, s.images); };
}

// Named by the test's own name; the default would dump the row's bytes.
void PrintTo(const Binding& row, std::ostream* out) { *out << row.control; }

class Bindings : public ::testing::TestWithParam<Binding> {};

TEST_P(Bindings, ClickPaintsWhatTheCorePaintsFromTheSameState) {
    const Binding& row = GetParam();
    auto form = StartedForm();
    ASSERT_NE(form, nullptr);
    Control<RadioGroup>(*form, "RadioGroup1")->setItemIndex(row.stimulusType);
    Control<RadioGroup>(*form, "RadioGroup2")->setItemIndex(row.occluderShape);
    // Fields are read afresh: change a few that the painters use.
    Control<QLineEdit>(*form, "Edit13")->setText("7");
    Control<QLineEdit>(*form, "Edit14")->setText("3");
    Control<QLineEdit>(*form, "Edit10")->setText("90");
    Control<QLineEdit>(*form, "Edit6")->setText("128");
    const ReplayFields fields({{13, "7"}, {14, "3"}, {10, "90"}, {6, "128"}});
    form->randomState().value = 0x9E3779B9u;

    for (int press = 1; press <= 2; ++press) {
        Snapshot expected = Take(*form);
        row.expected(fields, expected);
        Control<QPushButton>(*form, row.control)->click();
        ExpectSameAs(*form, expected, std::string(row.control) + " press " + std::to_string(press));
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryButton, Bindings,
    ::testing::Values(Binding{"Button1", 2, 0, Sparse(2)}, Binding{"Button1", 0, 0, Sparse(0)},
                      Binding{"Button2", 2, 0, Occluder(0)}, Binding{"Button2", 0, 1, Occluder(1)},
                      Binding{"Button3", 0, 1, Sparse(0)}, Binding{"Button3", 2, 1, Julesz},
                      Binding{"Button4", 0, 0, Julesz}, Binding{"Button5", 1, 0, Sparse(1)},
                      Binding{"Button5", 2, 0, Julesz}),
    [](const auto& info) {
        return std::string(info.param.control) + "_type" + std::to_string(info.param.stimulusType) + "_shape" +
               std::to_string(info.param.occluderShape);
    });

TEST(RadioGroups, MovingTheSelectionRedrawsByTypeAndReclickingDoesNothing) {
    auto form = StartedForm();
    ASSERT_NE(form, nullptr);
    auto* type = Control<RadioGroup>(*form, "RadioGroup1");
    auto* occluder = Control<RadioGroup>(*form, "RadioGroup2");
    const ReplayFields fields;

    // "phantom (sparse)" chosen with the mouse: the sparse pair of type 0.
    Snapshot expected = Take(*form);
    stereopair::drawSparse(fields, 0, expected.images, expected.random);
    QTest::mouseClick(type->items()[0], Qt::LeftButton);
    EXPECT_EQ(type->itemIndex(), 0);
    ExpectSameAs(*form, expected, "type moved to 0");

    // The same item again, by mouse and by Space: nothing.
    QTest::mouseClick(type->items()[0], Qt::LeftButton);
    QTest::keyClick(type->items()[0], Qt::Key_Space);
    ExpectSameAs(*form, expected, "type re-clicked");

    // "diamond": the stereogram of the selected type again, and no occluder.
    stereopair::drawSparse(fields, 0, expected.images, expected.random);
    QTest::mouseClick(occluder->items()[1], Qt::LeftButton);
    ExpectSameAs(*form, expected, "occluder moved to diamond");
    QTest::mouseClick(occluder->items()[1], Qt::LeftButton);
    ExpectSameAs(*form, expected, "occluder re-clicked");

    // The arrow keys move the selection too, and each move redraws once.
    type->items()[0]->setFocus();
    stereopair::drawSparse(fields, 1, expected.images, expected.random);
    QTest::keyClick(type->items()[0], Qt::Key_Down);
    EXPECT_EQ(type->itemIndex(), 1);
    ExpectSameAs(*form, expected, "type moved to 1 by arrow key");

    stereopair::drawJulesz(fields, expected.images, expected.random);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(type->itemIndex(), 2);
    ExpectSameAs(*form, expected, "type moved to 2 by arrow key");
}

TEST(RadioGroups, SettingTheSelectionInCodeDoesNotFire) {
    auto form = StartedForm();
    ASSERT_NE(form, nullptr);
    const Snapshot before = Take(*form);
    Control<RadioGroup>(*form, "RadioGroup1")->setItemIndex(0);
    Control<RadioGroup>(*form, "RadioGroup2")->setItemIndex(1);
    ExpectSameAs(*form, before, "selection set in code");
}

TEST(ErrorBox, ShowsTheMessagePlainWithTheTitleAndLeavesTheWindowAsItWas) {
    struct Case {
        int edit;
        const char* text;
        const char* button;
        const char* shown;
    };
    const Case cases[] = {
        {12, "<b>x</b>", "Button4", "'<b>x</b>' は数値ではありません."},
        {13, "<img src=x>", "Button1", "'<img src=x>' は数値ではありません."},
        {6, "&amp;", "Button2", "'&amp;' は数値ではありません."},
        {9, "1 2", "Button5", "'1 2' は数値ではありません."},
    };
    for (const Case& c : cases) {
        auto form = StartedForm();
        ASSERT_NE(form, nullptr);
        ErrorBoxes boxes(*form);
        Control<QLineEdit>(*form, ("Edit" + std::to_string(c.edit)).c_str())->setText(QString::fromUtf8(c.text));
        const Snapshot before = Take(*form);
        Control<QPushButton>(*form, c.button)->click();

        ASSERT_EQ(boxes.shown().size(), 1u) << c.text;
        const ShownErrorBox& box = boxes.shown()[0];
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_EQ(box.buttons, QMessageBox::Ok);
        EXPECT_EQ(box.caption, "app_tests");
        EXPECT_EQ(box.text, QString::fromUtf8(c.shown));
        EXPECT_EQ(box.format, Qt::PlainText);
        EXPECT_NE(box.modality, Qt::NonModal);
        ExpectSameAs(*form, before, c.text);
    }
}

TEST(ErrorBox, ShowsTheWholeMessagePastANul) {
    auto form = StartedForm();
    ASSERT_NE(form, nullptr);
    ErrorBoxes boxes(*form);
    const QString text = QString::fromUtf8("1\0<i>2</i>", 9);
    Control<QLineEdit>(*form, "Edit14")->setText(text);
    Control<QPushButton>(*form, "Button4")->click();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "'" + text + "' は数値ではありません.");
}

TEST(ErrorBox, TheBoxItselfRendersMarkupLiterally) {
    TestApplication();
    auto box = MakeErrorBox(nullptr, "t", "<b>x</b>");
    bool literal = false;
    for (const QLabel* label : box->findChildren<QLabel*>())
        literal |= !label->isHidden() && label->text() == "<b>x</b>." && label->textFormat() == Qt::PlainText;
    for (const QTextEdit* view : box->findChildren<QTextEdit*>())
        literal |= !view->isHidden() && view->toPlainText() == "<b>x</b>.";
    EXPECT_TRUE(literal) << "nothing the box shows holds the message as plain text";
}

TEST(ApplicationTitle, ProgramFileNameCutAtTheFirstDotWithLaterLettersLowered) {
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/stereopair", "stereopair"},     {"/opt/x/StereoPair.exe", "Stereopair"},
        {"C:/tools/PROJECT1.EXE", "Project1"},     {"/a.b/prog.tar.gz", "prog"},
        {"/bin/ÄÖÜ", "Äöü"},                       {"x", "x"},
    };
    for (const auto& [path, title] : cases)
        EXPECT_EQ(ApplicationTitle(QString::fromUtf8(path)), QString::fromUtf8(title)) << path;
}

}  // namespace
