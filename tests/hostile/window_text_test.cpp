// Hostile texts typed into the window's fields: the error box shows the
// field's text as plain text, character for character, and no markup in it
// is interpreted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

#include "app/form1.h"

namespace {

// Qt needs an application object before any widget exists and allows one per process, so both
// tests call this first and share the static object. QApplication keeps a reference to argc and
// uses argv for its whole life, which is why these are static too.
QApplication& Application() {
    static int argc = 1;
    static char name[] = "hostile_window_tests";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
    return application;
}

// Copies of what the box held when it was to be shown, since the box is only lent to the callback.
struct ShownBox {
    QString text;
    Qt::TextFormat format;
};

QString Expected(const QString& fieldText) { return u'\'' + fieldText + QString::fromUtf8("' は数値ではありません."); }

TEST(HostileWindowText, ErrorBoxShowsFieldTextsLiterallyAsPlainText) {
    Application();
    const QString texts[] = {
        QStringLiteral("<b>12</b>"),
        QStringLiteral("<img src=x onerror=alert(1)>"),
        QStringLiteral("&lt;12&gt; &amp;"),
        QStringLiteral("<font color=red>1</font>"),
        QString::fromUtf8("\u202e12\u200f"),
        QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd \u0661\u0662"),
        QString::fromUtf8("12\U0001F600\U0001F469\u200d\U0001F469\u200d\U0001F467"),
        QStringLiteral("1\t2"),
        QString(QChar(0)) + QStringLiteral("12"),
        QStringLiteral("\x1b[31m12\x7f"),
        QStringLiteral("%s%n"),
    };
    struct Button {
        const char* name;
        const char* field;
    };
    // Each button is paired with a field that its action reads.
    const Button buttons[] = {{"Button4", "Edit12"}, {"Button1", "Edit14"}, {"Button2", "Edit6"}, {"Button5", "Edit13"}};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        for (const Button& b : buttons) {
            SCOPED_TRACE(b.name);
            TForm1 form;
            std::vector<ShownBox> shown;
            // Recording replaces showing, so the click returns without waiting for anyone to close
            // a box.
            form.setErrorBoxShower([&](QMessageBox& box) { shown.push_back({box.text(), box.textFormat()}); });
            auto* edit = form.findChild<QLineEdit*>(QString::fromLatin1(b.field));
            auto* button = form.findChild<QPushButton*>(QString::fromLatin1(b.name));
            ASSERT_TRUE(edit && button);
            edit->setText(text);
            // Makes sure that the line edit itself has not altered the text, or the quotation
            // below would be compared with something the field never held.
            EXPECT_EQ(edit->text(), text);
            const stereopair::StimulusPair before = form.images();
            button->click();
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, Expected(text));
            // The text property is the same string in either format; only the format tells whether
            // Qt would interpret the markup.
            EXPECT_EQ(shown[0].format, Qt::PlainText);
            EXPECT_TRUE(form.images().left == before.left && form.images().right == before.right);
        }
    }
}

// Free text has no length limit: the whole of a long field is read and quoted.
TEST(HostileWindowText, LongFieldIsReadWhole) {
    Application();
    TForm1 form;
    std::vector<ShownBox> shown;
    form.setErrorBoxShower([&](QMessageBox& box) { shown.push_back({box.text(), box.textFormat()}); });
    // A QLineEdit holds 32767 characters by default, so the form has to allow more. The x comes
    // last, where a cut would lose it; a shortened run of sevens would overflow and raise an error
    // as well, so only the full quotation proves that all 100000 characters were read.
    const QString text = QString(99999, u'7') + u'x';
    form.findChild<QLineEdit*>(QStringLiteral("Edit12"))->setText(text);
    form.findChild<QPushButton*>(QStringLiteral("Button4"))->click();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, Expected(text));
}

}  // namespace
