// The error box on screen: however long the message, and with no space in it
// to break at, the whole text is readable in a box that fits the screen,
// shown literally.
#include <QAbstractButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <cmath>
#include <gtest/gtest.h>

#include "app/error_box.h"
#include "app_test_support.h"
#include "stimulus/errors.h"

namespace {

// The message of a field holding `text`, as the form would raise it.
std::string FieldMessage(const std::string& text) { return "'" + text + "' は数値ではありません"; }

struct Case {
    const char* name;
    std::string fieldText;
    bool wraps;
    bool scrolls;  // too long to show whole even when wrapped
};

TEST(ErrorBoxFit, WholeMessageWrapsOrScrollsInsideABoxThatFitsTheScreen) {
    std::string mixed;
    for (int i = 0; i < 40; ++i) mixed += "数値" + std::to_string(i) + "<i>&amp;</i>";
    const Case cases[] = {
        {"short", "abc", false, false},
        {"400 letters, no space", std::string(400, 'W'), true, false},
        {"400 digits and a sign, no space", "-" + std::string(399, '8'), true, false},
        {"Japanese and markup, no space", mixed, true, false},
        {"100,000 letters", std::string(100000, 'm'), true, true},
    };
    auto window = StartedWindow();
    ASSERT_NE(window, nullptr);
    TForm1* form = &window->form();
    const QRect screen = form->screen()->availableGeometry();
    for (const Case& c : cases) {
        const std::string message = FieldMessage(c.fieldText);
        const QString expected = QString::fromStdString(stereopair::ErrorBoxText(message));
        auto box = MakeErrorBox(form, "t", message);
        box->setWindowModality(Qt::NonModal);
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get())) << c.name;

        EXPECT_TRUE(screen.contains(box->frameGeometry())) << c.name << ": box " << box->frameGeometry().width()
                                                            << " x " << box->frameGeometry().height();
        EXPECT_EQ(box->text(), expected) << c.name;
        auto* view = box->findChild<QTextEdit*>();
        ASSERT_NE(view, nullptr) << c.name;
        ASSERT_TRUE(view->isVisible()) << c.name;
        EXPECT_TRUE(box->rect().contains(QRect(view->mapTo(box.get(), QPoint(0, 0)), view->size()))) << c.name;
        // All of it, closing quote and stop included, with no markup taken as such.
        EXPECT_EQ(view->toPlainText(), expected) << c.name;

        // No line is wider than the view, so nothing is cut at the side.
        const QTextDocument* document = view->document();
        int lines = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            const QTextLayout* layout = block.layout();
            for (int i = 0; i < layout->lineCount(); ++i) {
                EXPECT_LE(layout->lineAt(i).naturalTextWidth(), view->viewport()->width()) << c.name << " line " << i;
                ++lines;
            }
        }
        EXPECT_EQ(lines > 1, c.wraps) << c.name << ": " << lines << " lines";

        // The rest is a scroll away: down to the last line and no further.
        const QScrollBar* bar = view->verticalScrollBar();
        const int hidden = static_cast<int>(std::ceil(document->size().height())) - view->viewport()->height();
        EXPECT_EQ(bar->isVisible(), c.scrolls) << c.name;
        if (c.scrolls)
            EXPECT_GE(bar->maximum(), hidden) << c.name;
        else
            EXPECT_LE(hidden, 0) << c.name;
    }
}

TEST(ErrorBoxFit, TheOkButtonKeepsTheFocusAndTheTextCanBeSelected) {
    auto window = StartedWindow();
    ASSERT_NE(window, nullptr);
    TForm1* form = &window->form();
    auto box = MakeErrorBox(form, "t", FieldMessage(std::string(400, 'W')));
    box->setWindowModality(Qt::NonModal);
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    EXPECT_EQ(box->focusWidget(), static_cast<QWidget*>(box->button(QMessageBox::Ok)));
    const auto* view = box->findChild<QTextEdit*>();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isReadOnly());
    EXPECT_TRUE(view->textInteractionFlags() & Qt::TextSelectableByMouse);
}

}  // namespace
