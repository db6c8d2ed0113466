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
#include "stimulus/painters.h"

namespace {

using stereopair::FieldSource;
using stereopair::RandomState;
using stereopair::StimulusPair;

// The window's images and random state, replayed through the core.
struct Replay {
    StimulusPair images;
    RandomState random;
};
Replay Take(TForm1& form) { return {form.images(), form.randomState()}; }

void ExpectShows(TForm1& form, const Replay& expected, const std::string& what) {
    EXPECT_TRUE(form.images().left == expected.images.left) << what << ": left image";
    EXPECT_TRUE(form.images().right == expected.images.right) << what << ": right image";
    EXPECT_EQ(form.randomState().value, expected.random.value) << what << ": random state";
}

struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* name;
};
const Key kPressKeys[] = {{Qt::Key_Return, Qt::NoModifier, "Return"},
                          {Qt::Key_Enter, Qt::KeypadModifier, "keypad Enter"},
                          {Qt::Key_Space, Qt::NoModifier, "Space"}};

TEST(ButtonKeys, ReturnEnterAndSpacePressTheFocusedButtonOnce) {
    struct Row {
        const char* button;
        int stimulusType;
        std::function<void(const FieldSource&, Replay&)> paints;
    };
    const Row rows[] = {
        {"Button1", 2, [](const FieldSource& f, Replay& r) { stereopair::drawSparse(f, 2, r.images, r.random); }},
        {"Button2", 2, [](const FieldSource& f, Replay& r) { stereopair::drawOccluder(f, 0, r.images); }},
        {"Button3", 0, [](const FieldSource& f, Replay& r) { stereopair::drawSparse(f, 0, r.images, r.random); }},
        {"Button4", 0, [](const FieldSource& f, Replay& r) { stereopair::drawJulesz(f, r.images, r.random); }},
        {"Button5", 2, [](const FieldSource& f, Replay& r) { stereopair::drawJulesz(f, r.images, r.random); }},
    };
    auto form = StartedForm();
    ASSERT_NE(form, nullptr);
    const ReplayFields fields;
    for (const Row& row : rows) {
        Control<RadioGroup>(*form, "RadioGroup1")->setItemIndex(row.stimulusType);
        auto* button = Control<QPushButton>(*form, row.button);
        ASSERT_NE(button, nullptr) << row.button;
        for (const Key& key : kPressKeys) {
            button->setFocus(Qt::TabFocusReason);
            Replay expected = Take(*form);
            row.paints(fields, expected);
            QTest::keyClick(button, key.key, key.modifiers);
            ExpectShows(*form, expected, std::string(row.button) + " by " + key.name);
        }
        // A held key repeats its press; the action runs once per keystroke.
        const Replay before = Take(*form);
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
        QApplication::sendEvent(button, &repeat);
        ExpectShows(*form, before, std::string(row.button) + " by a repeated Return");
    }
}

TEST(ButtonKeys, ReturnAndEnterOnTheCloseButtonCloseTheWindow) {
    for (const Key& key : kPressKeys) {
        auto form = StartedForm();
        ASSERT_NE(form, nullptr);
        auto* close = Control<QPushButton>(*form, "BitBtn1");
        close->setFocus(Qt::TabFocusReason);
        QTest::keyClick(close, key.key, key.modifiers);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 2000)) << key.name;
    }
}

// Return in a field is not a button press: the close button is neither the
// window's default nor its cancel button, and no field triggers a drawing.
TEST(ButtonKeys, ReturnAndEnterInAFieldDoNothing) {
    auto form = StartedForm();
    ASSERT_NE(form, nullptr);
    ErrorBoxes boxes(*form);
    for (const char* edit : {"Edit13", "Edit1"}) {
        auto* field = Control<QLineEdit>(*form, edit);
        field->setFocus(Qt::TabFocusReason);
        const Replay before = Take(*form);
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(field, Qt::Key_Escape);
        QTest::qWait(50);
        EXPECT_TRUE(form->isVisible()) << edit;
        ExpectShows(*form, before, edit);
        EXPECT_EQ(field->text(), QString::fromLatin1(edit == std::string_view("Edit13") ? "4" : "8"));
    }
    EXPECT_TRUE(boxes.shown().empty());
}

// Redraw by type, as RadioGroup1Click does for either group.
void RedrawByType(int stimulusType, Replay& replay) {
    const ReplayFields fields;
    if (stimulusType == 2)
        stereopair::drawJulesz(fields, replay.images, replay.random);
    else
        stereopair::drawSparse(fields, stimulusType, replay.images, replay.random);
}

std::string ArrowName(Qt::Key key) {
    switch (key) {
    case Qt::Key_Left: return "Left";
    case Qt::Key_Right: return "Right";
    case Qt::Key_Up: return "Up";
    default: return "Down";
    }
}

TEST(RadioGroupKeys, EveryArrowMovesTheSelectionOneItemWithoutWrapping) {
    struct Step {
        Qt::Key key;
        int selectedAfter;
    };
    struct Case {
        const char* group;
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
        auto form = StartedForm();
        ASSERT_NE(form, nullptr);
        auto* group = Control<RadioGroup>(*form, c.group);
        auto* type = Control<RadioGroup>(*form, "RadioGroup1");
        ASSERT_EQ(group->itemIndex(), c.start);
        group->selectedItem()->setFocus(Qt::TabFocusReason);
        int selected = c.start;
        for (const Step& step : c.steps) {
            Replay expected = Take(*form);
            const bool moves = step.selectedAfter != selected;
            // The group's item moves first; the redraw then reads "type" as it is.
            if (moves) RedrawByType(group == type ? step.selectedAfter : type->itemIndex(), expected);
            QTest::keyClick(QApplication::focusWidget(), step.key);
            const std::string what = std::string(c.group) + " " + ArrowName(step.key) + " from " +
                                     std::to_string(selected);
            EXPECT_EQ(group->itemIndex(), step.selectedAfter) << what;
            EXPECT_EQ(QApplication::focusWidget(), group->items()[step.selectedAfter]) << what;
            ExpectShows(*form, expected, what);
            selected = step.selectedAfter;
        }
    }
}

TEST(RadioGroupKeys, KeypadArrowsMoveToo) {
    auto form = StartedForm();
    ASSERT_NE(form, nullptr);
    auto* type = Control<RadioGroup>(*form, "RadioGroup1");
    type->selectedItem()->setFocus(Qt::TabFocusReason);

    Replay expected = Take(*form);
    RedrawByType(1, expected);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::KeypadModifier);
    EXPECT_EQ(type->itemIndex(), 1);
    ExpectShows(*form, expected, "keypad Left");

    RedrawByType(2, expected);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::KeypadModifier);
    EXPECT_EQ(type->itemIndex(), 2);
    ExpectShows(*form, expected, "keypad Right");
}

}  // namespace
