// The keys a person expects: Return and keypad Enter press a focused push
// button as Space does, and all four arrows move a radio group's selection,
// each press acting exactly as one click.
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "app/radio_group.h"
#include "app_test_support.h"
#include "session/session.h"

namespace {

using stereopair::Press;
using stereopair::Session;

// One keystroke in the form QTest::keyClick takes, with a name for failure messages. The modifier
// is part of the key here: keypad Enter is Qt::Key_Enter with KeypadModifier, a different code
// from Return.
struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* name;
};
const Key kPressKeys[] = {{Qt::Key_Return, Qt::NoModifier, "Return"},
                          {Qt::Key_Enter, Qt::KeypadModifier, "keypad Enter"},
                          {Qt::Key_Space, Qt::NoModifier, "Space"}};

// Each row picks a stimulus type, then presses one button with all three keys. The check runs
// against a model: a copy of the session gets the row's press once, the window gets the real
// keystroke, and the two must end in the same state.
TEST(ButtonKeys, ReturnEnterAndSpacePressTheFocusedButtonOnce) {
    struct Row {
        const char* button;
        // Index of the RadioGroup1 item clicked before the button is used, so 0 is the first item
        // and 2 the last.
        int stimulusType;
        Press press;
    };
    const Row rows[] = {
        {"Button1", 2, Press::DrawSparse},   {"Button2", 2, Press::DrawOccluder}, {"Button3", 0, Press::DrawAll},
        {"Button4", 0, Press::DrawJulesz},   {"Button5", 2, Press::DrawAll},
    };
    auto window = StartedWindow();
    ASSERT_NE(window, nullptr);
    for (const Row& row : rows) {
        // The type is chosen through the window, so its own session holds it before the first copy
        // is taken. The click can move the focus to the radio item, which is why the button is
        // focused again before each key.
        QTest::mouseClick(Control<RadioGroup>(window->form(), "RadioGroup1")->items()[row.stimulusType], Qt::LeftButton);
        auto* button = Control<QPushButton>(window->form(), row.button);
        ASSERT_NE(button, nullptr) << row.button;
        for (const Key& key : kPressKeys) {
            button->setFocus(Qt::TabFocusReason);
            // The copy must be taken before the keystroke and afresh for each key. The window's
            // session carries on from one key to the next, so the second key starts from the state
            // the first one left.
            Session expected = window->session();
            expected.press(row.press);
            QTest::keyClick(button, key.key, key.modifiers);
            EXPECT_TRUE(SameState(window->session(), expected)) << row.button << " by " << key.name;
        }
        // A held key repeats its press; the action runs once per keystroke.
        const Session before = window->session();
        // The last argument marks the event as an auto-repeat. It is built by hand because
        // QTest::keyClick sends an ordinary press and release, and sendEvent delivers it at once,
        // so the state can be compared on the next line.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
        QApplication::sendEvent(button, &repeat);
        EXPECT_TRUE(SameState(window->session(), before)) << row.button << " by a repeated Return";
    }
}

TEST(ButtonKeys, ReturnAndEnterOnTheCloseButtonCloseTheWindow) {
    for (const Key& key : kPressKeys) {
        // Each key needs its own window, since the one before it has been closed.
        auto window = StartedWindow();
        ASSERT_NE(window, nullptr);
        auto* close = Control<QPushButton>(window->form(), "BitBtn1");
        close->setFocus(Qt::TabFocusReason);
        QTest::keyClick(close, key.key, key.modifiers);
        // The close may come after keyClick returns, so events are run for up to 2000 ms until the
        // form is hidden.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->form().isVisible(); }, 2000)) << key.name;
    }
}

// Return in a field is not a button press: the close button is neither the
// window's default nor its cancel button, and no field triggers a drawing.
TEST(ButtonKeys, ReturnAndEnterInAFieldDoNothing) {
    auto window = StartedWindow();
    ASSERT_NE(window, nullptr);
    for (const char* edit : {"Edit13", "Edit1"}) {
        auto* field = Control<QLineEdit>(window->form(), edit);
        field->setFocus(Qt::TabFocusReason);
        const Session before = window->session();
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
        // Escape covers the cancel half of the rule, as Return and Enter cover the default half.
        QTest::keyClick(field, Qt::Key_Escape);
        // A close or a drawing might be queued rather than run inside keyClick. Running events for
        // 50 ms gives it time to show before the checks.
        QTest::qWait(50);
        EXPECT_TRUE(window->form().isVisible()) << edit;
        EXPECT_TRUE(SameState(window->session(), before)) << edit;
        // The string_view makes this a comparison of characters; two plain char pointers would be
        // compared by address. The expected texts are the fields' defaults, so the keys must not
        // have edited them either.
        EXPECT_EQ(field->text(), QString::fromLatin1(edit == std::string_view("Edit13") ? "4" : "8"));
    }
    EXPECT_TRUE(window->boxes().empty());
}

// Used for failure messages only. Down is the default case, so a key that is not an arrow would
// also read "Down".
std::string ArrowName(Qt::Key key) {
    switch (key) {
    case Qt::Key_Left: return "Left";
    case Qt::Key_Right: return "Right";
    case Qt::Key_Up: return "Up";
    default: return "Down";
    }
}

// Left and Up go to the lower index, Right and Down to the higher, and both ends hold. RadioGroup1
// starts at 2: Right leaves 2, two Lefts give 1 and 0, Up leaves 0, and Right gives 1.
TEST(RadioGroupKeys, EveryArrowMovesTheSelectionOneItemWithoutWrapping) {
    struct Step {
        Qt::Key key;
        // Also cast to the session's enum below, so the order of the items must agree with the
        // enum's values.
        int selectedAfter;
    };
    struct Case {
        const char* group;
        // Must be the group's default selection, since no item is clicked first; the test stops if
        // it differs.
        int start;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        // "type" starts at "capture (Julesz)", the last item.
        {"RadioGroup1",
         2,
         {{Qt::Key_Right, 2}, {Qt::Key_Down, 2}, {Qt::Key_Left, 1}, {Qt::Key_Left, 0}, {Qt::Key_Up, 0},
          {Qt::Key_Left, 0}, {Qt::Key_Right, 1}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1}}},
        {"RadioGroup2", 0, {{Qt::Key_Left, 0}, {Qt::Key_Right, 1}, {Qt::Key_Right, 1}, {Qt::Key_Up, 0}, {Qt::Key_Down, 1}}},
    };
    for (const Case& c : cases) {
        auto window = StartedWindow();
        ASSERT_NE(window, nullptr);
        auto* group = Control<RadioGroup>(window->form(), c.group);
        const bool type = std::string_view(c.group) == "RadioGroup1";
        ASSERT_EQ(group->itemIndex(), c.start);
        group->selectedItem()->setFocus(Qt::TabFocusReason);
        int selected = c.start;
        for (const Step& step : c.steps) {
            // The model makes its selection call even when the key moves nothing. Right at item 2
            // still selects type 2 in the copy, and the window must match that state.
            Session expected = window->session();
            if (type)
                expected.selectType(static_cast<stereopair::StimulusType>(step.selectedAfter));
            else
                expected.selectOccluder(static_cast<stereopair::OccluderShape>(step.selectedAfter));
            // The key goes to whatever has the focus now, because the focus moves along with the
            // selection; the first item focused would be the wrong target after one move.
            QTest::keyClick(QApplication::focusWidget(), step.key);
            const std::string what = std::string(c.group) + " " + ArrowName(step.key) + " from " +
                                     std::to_string(selected);
            EXPECT_EQ(group->itemIndex(), step.selectedAfter) << what;
            EXPECT_EQ(QApplication::focusWidget(), group->items()[step.selectedAfter]) << what;
            EXPECT_TRUE(SameState(window->session(), expected)) << what;
            selected = step.selectedAfter;
        }
    }
}

TEST(RadioGroupKeys, KeypadArrowsMoveToo) {
    auto window = StartedWindow();
    ASSERT_NE(window, nullptr);
    auto* type = Control<RadioGroup>(window->form(), "RadioGroup1");
    type->selectedItem()->setFocus(Qt::TabFocusReason);

    // This copy is kept for both keys instead of being taken again, so the second comparison
    // covers the whole path from 2 to 1 and back to 2.
    Session expected = window->session();
    expected.selectType(stereopair::StimulusType::CaptureSparse);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::KeypadModifier);
    EXPECT_EQ(type->itemIndex(), 1);
    EXPECT_TRUE(SameState(window->session(), expected)) << "keypad Left";

    expected.selectType(stereopair::StimulusType::CaptureJulesz);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::KeypadModifier);
    EXPECT_EQ(type->itemIndex(), 2);
    EXPECT_TRUE(SameState(window->session(), expected)) << "keypad Right";
}

}  // namespace
