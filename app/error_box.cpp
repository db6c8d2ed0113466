#include "app/error_box.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <cmath>

#include "stimulus/errors.h"

namespace {

// The message as a read-only plain text that wraps anywhere (a field's text
// may have no space to break at) and scrolls when it would not fit the screen
// even so. A label wraps only at spaces, so a long field text ran off the box.
QTextEdit* MakeMessageView(QMessageBox& box, const QString& text, QWidget* parent) {
    auto* view = new QTextEdit(&box);
    view->setObjectName(QStringLiteral("ErrorText"));
    view->setReadOnly(true);
    view->setPlainText(text);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse);
    view->setFocusPolicy(Qt::NoFocus);  // Return and Escape stay with the box's button
    view->setFrameShape(QFrame::NoFrame);
    view->viewport()->setAutoFillBackground(false);
    view->setLineWrapMode(QTextEdit::WidgetWidth);
    view->setWordWrapMode(QTextOption::WrapAnywhere);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // At most half the screen each way, like a message box's usual limit.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    const int maxWidth = std::min(480, area.width() / 2);
    const int maxHeight = area.height() / 2;

    // Measured on a copy laid out as the view lays out its own text; the view
    // keeps a pixel for its cursor and rounds, hence the slack.
    QTextDocument measure;
    measure.setDefaultFont(view->font());
    measure.setDefaultTextOption(view->document()->defaultTextOption());
    measure.setDocumentMargin(0);
    measure.setPlainText(text);
    const int slack = 4;
    const int width = std::min(maxWidth, static_cast<int>(std::ceil(measure.idealWidth())) + slack);
    measure.setTextWidth(width - slack);
    const int height = static_cast<int>(std::ceil(measure.size().height()));
    view->document()->setDocumentMargin(0);
    if (height <= maxHeight) {
        view->setFixedSize(width, height);
    } else {
        view->setFixedSize(width + view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view), maxHeight);
    }
    return view;
}

}  // namespace

std::unique_ptr<QMessageBox> MakeErrorBox(QWidget* parent, const QString& title, std::string_view message) {
    const std::string text = stereopair::ErrorBoxText(message);
    const QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, title, QString(), QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    box->setText(shown);
    box->setWindowModality(Qt::ApplicationModal);
    // The box's own label keeps the text (text() and copying read it); the
    // view takes its place on screen.
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    if (label && grid) {
        QTextEdit* view = MakeMessageView(*box, shown, parent);
        if (QLayoutItem* replaced = grid->replaceWidget(label, view)) {
            delete replaced;
            label->hide();
        } else {
            delete view;
        }
    }
    return box;
}

void ShowModally(QMessageBox& box) { box.exec(); }
