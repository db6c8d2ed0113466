// The window as laid out: every control's name, place, caption, default, font
// and colour; the menu; the radio selections; the keyboard focus order.
#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <string_view>
#include <gtest/gtest.h>

#include "app/fonts.h"
#include "app/radio_group.h"
#include "app/stimulus_view.h"
#include "app_test_support.h"
#include "stimulus/fields.h"

namespace {

// Starts the program's main window and compares it with expected values written out by hand.
// Tables of names, rectangles and texts drive the layout checks: a control is looked up by its
// row's name, then its geometry, text, font and colour are compared with the row. The fixture
// starts a window for each of its tests, so a resize, a selection or a moved focus in one test
// does not reach the next. The focus tests send real key events and read the application's focus
// widget, so they depend on the window being active before they begin.
struct Placed {
    const char* name;
    int x, y, width, height;
    const char* text;  // caption, default text or group caption
};

// The layout as the form was drawn, written out here on its own rather than read
// from form1.ui, so that a change to the .ui file shows.
const Placed kLabels[] = {
    {"Label1", 472, 408, 114, 20, "spatial frequency"}, {"Label2", 696, 280, 5, 20, "-"},
    {"Label3", 640, 256, 111, 20, "grating lightness"}, {"Label4", 688, 128, 5, 20, "-"},
    {"Label5", 640, 104, 122, 20, "occluder lightness"}, {"Label6", 392, 448, 5, 20, "-"},
    {"Label7", 352, 424, 84, 20, "envelope (%)"},       {"Label8", 472, 432, 60, 20, "envelope"},
    {"Label9", 552, 432, 46, 20, "carrier"},            {"Label10", 16, 416, 114, 20, "occluder position"},
    {"Label11", 72, 440, 5, 20, "-"},                   {"Label12", 632, 304, 44, 20, "middle"},
    {"Label13", 288, 376, 58, 20, "disparity"},         {"Label14", 496, 368, 50, 20, "dot size"},
};
const Placed kEdits[] = {
    {"Edit1", 544, 456, 65, 28, "8"},    {"Edit2", 648, 280, 41, 28, "0"},   {"Edit3", 712, 280, 41, 28, "255"},
    {"Edit4", 640, 128, 41, 28, "50"},   {"Edit5", 704, 128, 41, 28, "100"}, {"Edit6", 680, 160, 41, 28, "0"},
    {"Edit7", 344, 448, 41, 28, "0"},    {"Edit8", 400, 448, 41, 28, "95"},  {"Edit9", 472, 456, 65, 28, "100"},
    {"Edit10", 16, 440, 49, 28, "120"},  {"Edit11", 80, 440, 49, 28, "180"}, {"Edit12", 680, 304, 41, 28, "0"},
    {"Edit13", 352, 372, 49, 28, "4"},   {"Edit14", 548, 364, 49, 28, "2"},
};
// Captions are compared character for character, so the trailing space in "draw all " of Button3
// counts. The & in BitBtn1's caption is part of what text() returns, and it is what makes Alt+C
// press the button.
const Placed kButtons[] = {
    {"Button1", 480, 340, 121, 21, "draw sparse"}, {"Button2", 640, 192, 121, 25, "draw occluder"},
    {"Button3", 16, 472, 125, 25, "draw all "},     {"Button4", 196, 440, 121, 57, "draw Julesz"},
    {"Button5", 640, 224, 125, 25, "draw all"},     {"BitBtn1", 648, 464, 89, 33, "閉じる(&C)"},
};
// The order of these rows matters: the radio group test pairs them by index with its own list of
// items, so a row added or moved here must be added or moved there too.
const Placed kGroups[] = {
    {"RadioGroup1", 624, 360, 149, 89, "type"},
    {"RadioGroup2", 624, 4, 145, 85, "occluder"},
};
// The empty texts are placeholders to fill the row; for the images just the geometry is compared.
const Placed kImages[] = {{"Image1", 4, 8, 300, 300, ""}, {"Image2", 312, 8, 300, 300, ""}};

// ASSERT_NE leaves this helper but not the test that called it, so a caller that goes on to use
// the widget needs its own null check.
void ExpectPlaced(const QWidget* widget, const Placed& row) {
    ASSERT_NE(widget, nullptr) << row.name;
    EXPECT_EQ(widget->geometry(), QRect(row.x, row.y, row.width, row.height)) << row.name;
}

// A form font names the family it is drawn in, so Qt never searches for a
// stand-in, and is hinted fully.
void ExpectDrawnAsNamed(const QWidget* widget, const char* family, const char* name) {
    // font() holds the family that was asked for, while QFontInfo reports the one actually matched
    // on this machine. Checking both catches a missing font that was silently replaced by another.
    EXPECT_EQ(widget->font().family(), family) << name;
    EXPECT_EQ(QFontInfo(widget->font()).family(), family) << name;
    EXPECT_EQ(widget->font().hintingPreference(), QFont::PreferFullHinting) << name;
}

// The controls' own font: "Impact" (its condensed look-alike here) at 16 pixels.
void ExpectControlFont(const QWidget* widget, const char* name) {
    ExpectDrawnAsNamed(widget, "Liberation Sans Narrow", name);
    // fontInfo() gives the resolved size in pixels, whether the font was set in pixels or in
    // points.
    EXPECT_EQ(widget->fontInfo().pixelSize(), 16) << name;
}

class FormLayout : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = StartedWindow();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use form_
        // without checking it.
        ASSERT_NE(window_, nullptr) << "the window never became active";
        form_ = &window_->form();
    }
    std::unique_ptr<TestWindow> window_;
    // Borrowed from window_, and usable only while that object lives.
    TForm1* form_ = nullptr;
};

TEST_F(FormLayout, WindowCaptionPlaceClientAreaFontAndBackground) {
    EXPECT_EQ(form_->objectName(), "Form1");
    EXPECT_EQ(form_->windowTitle(), "Form1");
    // The program's own icon, drawn from app/stereopair.svg (its grey frame at
    // the top), given once the first frame is out.
    QTRY_VERIFY(!form_->windowIcon().isNull());
    const QImage icon = form_->windowIcon().pixmap(64).toImage();
    // The mask drops the alpha byte, so 0xFFD4D0C8 compares equal to 0xD4D0C8. The pixel lies in
    // the middle column, one row below the top edge.
    EXPECT_EQ(icon.pixel(32, 1) & 0xFFFFFFu, 0xD4D0C8u);
    // For a top-level window pos() includes the window frame, unlike geometry().
    EXPECT_EQ(form_->pos(), QPoint(13, 19));
    ASSERT_NE(form_->centralWidget(), nullptr);
    EXPECT_EQ(form_->centralWidget()->size(), QSize(781, 504));
    // The menu bar's height depends on style and font, so it is read from the menu bar instead of
    // being written as a number.
    EXPECT_EQ(form_->centralWidget()->y(), form_->menuBar()->height()) << "client area starts under the menu";

    // "ＭＳ Ｐゴシック", drawn in its look-alike here.
    ExpectDrawnAsNamed(form_, "IPAPGothic", "Form1");
    EXPECT_EQ(form_->fontInfo().pixelSize(), 12);
    EXPECT_EQ(form_->centralWidget()->palette().color(QPalette::Window),
              QApplication::palette("QMenu").color(QPalette::Window));

    const Qt::WindowFlags flags = form_->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);

    // Controls stay where they are, from the top-left, when the window grows.
    form_->resize(1000, 700);
    // Runs the event loop briefly so that the resize and any layout work it causes are handled
    // before the geometry is read again.
    QTest::qWait(10);
    EXPECT_EQ(Control<QWidget>(*form_, "Button5")->geometry(), QRect(640, 224, 125, 25));
    EXPECT_EQ(Control<QWidget>(*form_, "Image2")->geometry(), QRect(312, 8, 300, 300));
}

TEST_F(FormLayout, EveryControlHasItsPlaceCaptionDefaultAndFont) {
    for (const Placed& row : kLabels) {
        const auto* label = Control<QLabel>(*form_, row.name);
        ExpectPlaced(label, row);
        // ExpectPlaced has already reported the missing control; skipping the row lets the
        // remaining ones still be checked.
        if (!label) continue;
        EXPECT_EQ(label->text(), QString::fromUtf8(row.text)) << row.name;
        ExpectControlFont(label, row.name);
        // Label12 alone is expected in dark red. The string_view makes this a comparison of
        // characters; == on two const char pointers would compare addresses.
        const QColor expected = std::string_view(row.name) == "Label12" ? QColor(128, 0, 0)
                                                                      : QApplication::palette().color(QPalette::WindowText);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), expected) << row.name;
    }
    for (const Placed& row : kEdits) {
        const auto* edit = Control<QLineEdit>(*form_, row.name);
        ExpectPlaced(edit, row);
        if (!edit) continue;
        EXPECT_EQ(edit->text(), QString::fromUtf8(row.text)) << row.name;
        ExpectControlFont(edit, row.name);
        // Edit12 is the one field with its own colour, full red (255, 0, 0), where its label
        // counterpart Label12 has (128, 0, 0).
        const QColor expected = std::string_view(row.name) == "Edit12" ? QColor(Qt::red)
                                                                     : QApplication::palette().color(QPalette::Text);
        EXPECT_EQ(edit->palette().color(QPalette::Text), expected) << row.name;
    }
    for (const Placed& row : kButtons) {
        const auto* button = Control<QPushButton>(*form_, row.name);
        ExpectPlaced(button, row);
        if (!button) continue;
        EXPECT_EQ(button->text(), QString::fromUtf8(row.text)) << row.name;
        EXPECT_FALSE(button->isDefault()) << row.name;
        // An auto-default button can become the default one when it gets the focus, so this is
        // checked as well as isDefault().
        EXPECT_FALSE(button->autoDefault()) << row.name;
        // BitBtn1 has the form's font instead of the controls' font; the close button test checks
        // that.
        if (std::string_view(row.name) != "BitBtn1") ExpectControlFont(button, row.name);
    }
    for (const Placed& row : kImages) {
        const auto* image = Control<StimulusView>(*form_, row.name);
        ExpectPlaced(image, row);
    }
}

// The field table names each field's label in the window; the window shows it there.
TEST_F(FormLayout, TheFieldTablesLabelsAreTheWindows) {
    for (const stereopair::FieldRow& row : stereopair::kFieldTable) {
        if (row.label.empty()) continue;
        // A string_view need not end in a null character, so the name is copied into a
        // std::string, which lives until the end of this statement.
        const auto* label = Control<QLabel>(*form_, std::string(row.labelControl).c_str());
        ASSERT_NE(label, nullptr) << row.name;
        EXPECT_EQ(label->text(), QString::fromUtf8(row.label.data(), static_cast<qsizetype>(row.label.size())))
            << row.name;
    }
}

// The close glyph: in the button's text colour on a clear ground, and sharp
// at twice the scale.
TEST_F(FormLayout, CloseButtonUsesTheWindowFontAndAGlyph) {
    const auto* close = Control<QPushButton>(*form_, "BitBtn1");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->font(), form_->font());
    ASSERT_FALSE(close->icon().isNull());
    const QColor text = close->palette().color(QPalette::ButtonText);
    for (const qreal scale : {1.0, 2.0}) {
        const QImage glyph = close->icon().pixmap(QSize(16, 16), scale).toImage();
        // The image is measured in device pixels: 16 x 16 at scale 1 and 32 x 32 at scale 2. A
        // glyph that came back at 16 x 16 for scale 2 would stop the test here.
        ASSERT_EQ(glyph.size(), QSize(16, 16) * scale) << scale;
        // The sampled centre is (8, 8) at scale 1 and (16, 16) at scale 2.
        EXPECT_EQ(glyph.pixelColor(glyph.width() / 2, glyph.height() / 2), text) << scale;
        EXPECT_EQ(glyph.pixelColor(0, 0).alpha(), 0) << scale;
    }
}

TEST_F(FormLayout, RadioGroupsHoldTheirItemsWithTheDefaultSelection) {
    struct Group {
        const char* name;
        std::vector<const char*> items;
        int selected;
    };
    const Group groups[] = {{"RadioGroup1", {"phantom (sparse)", "capture (sparse)", "capture (Julesz)"}, 2},
                            {"RadioGroup2", {"rectangle", "diamond"}, 0}};
    for (std::size_t g = 0; g < std::size(groups); ++g) {
        const auto* group = Control<RadioGroup>(*form_, groups[g].name);
        ExpectPlaced(group, kGroups[g]);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->title(), kGroups[g].text);
        ExpectControlFont(group, groups[g].name);
        // The count is asserted first because the loop below indexes items() by the expected
        // number of entries.
        ASSERT_EQ(group->items().size(), static_cast<qsizetype>(groups[g].items.size())) << groups[g].name;
        for (std::size_t i = 0; i < groups[g].items.size(); ++i) {
            const QRadioButton* item = group->items()[static_cast<qsizetype>(i)];
            EXPECT_EQ(item->text(), groups[g].items[i]);
            // Checks the unselected items too: in RadioGroup1 item 2 must be checked and items 0
            // and 1 must not be.
            EXPECT_EQ(item->isChecked(), static_cast<int>(i) == groups[g].selected) << groups[g].items[i];
            // The item's position is relative to its parent, so its top-left corner is mapped to
            // the central widget before it is compared with the group's rectangle.
            EXPECT_TRUE(group->geometry().contains(item->mapTo(form_->centralWidget(), QPoint(0, 0))));
        }
        // The group's own index must agree with the buttons' checked states tested above.
        EXPECT_EQ(group->itemIndex(), groups[g].selected);
    }
}

TEST_F(FormLayout, MenuHoldsFourSaveItemsWithoutShortcuts) {
    const auto* file = Control<QMenu>(*form_, "file1");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->title(), "ファイルの保存ぢゃー");
    ASSERT_EQ(form_->menuBar()->actions().size(), 1);
    EXPECT_EQ(form_->menuBar()->actions().first(), file->menuAction());

    const std::pair<const char*, const char*> items[] = {{"save1", "左図・上書き保存"},
                                                          {"saveas1", "左図・名前を付けて保存"},
                                                          {"save2", "右図・上書き保存"},
                                                          {"saveas2", "右図・名前を付けて保存"}};
    // Asserted before the loop, which reads exactly four actions by index and also fixes their
    // order in the menu.
    ASSERT_EQ(file->actions().size(), 4);
    for (int i = 0; i < 4; ++i) {
        const QAction* action = file->actions()[i];
        EXPECT_EQ(action->objectName(), items[i].first);
        EXPECT_EQ(action->text(), QString::fromUtf8(items[i].second));
        EXPECT_TRUE(action->shortcut().isEmpty()) << items[i].first;
    }
}

// The control a focused widget belongs to: a radio item stands for its group.
QString FocusedControl() {
    QWidget* focus = QApplication::focusWidget();
    // A visible marker, so that lost focus can be told from a focused widget that has an empty
    // object name.
    if (!focus) return QStringLiteral("(none)");
    // Looks one level up, so a radio item is recognised when the group is its direct parent.
    if (auto* group = qobject_cast<RadioGroup*>(focus->parentWidget())) return group->objectName();
    return focus->objectName();
}

TEST_F(FormLayout, FocusStartsOnDrawSparseAndTabWalksTheOrderBothWays) {
    // The tab order, in which a radio group counts as one stop because Tab enters it at a single
    // item.
    const QStringList order = {"Button1", "BitBtn1", "RadioGroup1", "Edit1",   "Button2", "Edit2",
                               "Edit3",   "Edit4",   "Edit5",       "Edit6",   "RadioGroup2", "Edit7",
                               "Edit8",   "Edit9",   "Button3",     "Edit12",  "Edit13",  "Edit14",
                               "Edit10",  "Edit11",  "Button4",     "Button5"};
    EXPECT_EQ(FocusedControl(), "Button1");
    QStringList forward{FocusedControl()};
    // There are 22 stops, so 22 presses give 23 entries with the starting one, and the last must
    // be Button1 again.
    for (qsizetype i = 1; i <= order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward << FocusedControl();
    }
    EXPECT_EQ(forward, order + QStringList{"Button1"});

    // Starts where the forward walk ended, on Button1; the backward walk relies on that
    // wrap-around.
    QStringList backward{FocusedControl()};
    for (qsizetype i = 1; i <= order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        backward << FocusedControl();
    }
    // Going back from Button1 leads to Button5, the last stop, so the expected list is Button1
    // followed by the whole order reversed, which ends on Button1 again.
    QStringList reversed{"Button1"};
    for (auto it = order.crbegin(); it != order.crend(); ++it) reversed << *it;
    EXPECT_EQ(backward, reversed);
}

TEST_F(FormLayout, TabEntersARadioGroupAtItsSelectedItemFromEitherSide) {
    auto* group = Control<RadioGroup>(*form_, "RadioGroup1");
    ASSERT_NE(group, nullptr);
    for (int selected = 0; selected < 3; ++selected) {
        QTest::mouseClick(group->items()[selected], Qt::LeftButton);
        // The click may have left the focus inside the group, so it is moved to BitBtn1, the stop
        // just before RadioGroup1, to make the next Tab enter from outside.
        Control<QWidget>(*form_, "BitBtn1")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Compares the widget itself, since FocusedControl() would give the group's name for
        // whichever item had the focus.
        EXPECT_EQ(QApplication::focusWidget(), group->items()[selected]) << "Tab, item " << selected;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(FocusedControl(), "Edit1") << "Tab out, item " << selected;
        // From Edit1, the stop after the group, going back must land on the selected item and not
        // simply on the group's last one.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), group->items()[selected]) << "Backtab, item " << selected;
    }
}

// Does not use the fixture, because each way of closing needs a window of its own that is still
// open.
TEST(FormClose, CloseButtonAndItsMnemonicCloseTheWindow) {
    for (const bool byMnemonic : {false, true}) {
        auto window = StartedWindow();
        ASSERT_NE(window, nullptr);
        TForm1* form = &window->form();
        // Alt+C goes to the native window handle, not to the button, so the mnemonic itself has to
        // find the button; the other pass clicks it directly.
        if (byMnemonic)
            QTest::keyClick(form->windowHandle(), Qt::Key_C, Qt::AltModifier);
        else
            Control<QPushButton>(*form, "BitBtn1")->click();
        // A mnemonic presses the button visibly first, so the close comes a moment later.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 2000)) << (byMnemonic ? "Alt+C" : "click");
    }
}

}  // namespace
