#include "app/form1.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QRadioButton>
#include <array>
#include <utility>

#include "app/button_keys.h"
#include "app/fonts.h"
#include "app/radio_group.h"
#include "app/save_dialogs.h"
#include "app/start_up_steps.h"
#include "ui_form1.h"

namespace {

// The close glyph, a cross in the button's text colour, painted once at one
// and two device pixels per pixel.
QIcon CloseGlyph(const QColor& color) {
    QIcon glyph;
    for (const qreal scale : {1.0, 2.0}) {
        QPixmap pixmap(QSize(16, 16) * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(4, 4), QPointF(12, 12));
        painter.drawLine(QPointF(12, 4), QPointF(4, 12));
        painter.end();
        glyph.addPixmap(pixmap);
    }
    return glyph;
}

}  // namespace

TForm1::TForm1(stereopair::Session& session, FormSetup setup, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TForm1>()), ownDialogs_(std::make_unique<QtSaveDialogs>(this)),
      showErrorBox_(std::move(setup.showErrorBox)),
      controller_(session, *this, setup.dialogs ? *setup.dialogs : *ownDialogs_, setup.recorder,
                  QCoreApplication::applicationFilePath().toStdString()) {
    {
        const FormFontsWhileBuilding formFonts;
        ui->setupUi(this);
    }
    UseDesignPixelSizes(this);

    // The fields show the session's texts and give it every change.
    for (const stereopair::FieldRow& row : stereopair::kFieldTable) {
        auto* edit = findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(stereopair::FieldNumber(row.field)));
        edit->setText(QString::fromStdString(session.field(row.field)));
        connect(edit, &QLineEdit::textChanged, this,
                [this, field = row.field](const QString& text) { controller_.fieldChanged(field, text.toStdString()); });
    }
    ui->Image1->setImage(&session.pair().left);
    ui->Image2->setImage(&session.pair().right);
    ui->RadioGroup1->bindItems();
    ui->RadioGroup2->bindItems();
    ui->RadioGroup1->setItemIndex(stereopair::ItemNumber(session.stimulusType()));
    ui->RadioGroup2->setItemIndex(stereopair::ItemNumber(session.occluderShape()));
    LetEnterPressButtons(ui->ClientArea);

    // The client area has the menu's colour, as the form was designed.
    QPalette background = ui->ClientArea->palette();
    background.setColor(QPalette::Window, QApplication::palette("QMenu").color(QPalette::Window));
    ui->ClientArea->setPalette(background);
    ui->ClientArea->setAutoFillBackground(true);

    // Controls look the same whether the window is active or not, as the
    // form was designed; activation then repaints only what a handler changed.
    QPalette steady = palette();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto colorRole = static_cast<QPalette::ColorRole>(role);
        steady.setBrush(QPalette::Inactive, colorRole, steady.brush(QPalette::Active, colorRole));
    }
    setPalette(steady);

    ui->BitBtn1->setIcon(CloseGlyph(ui->BitBtn1->palette().color(QPalette::ButtonText)));

    // Every control the controller binds forwards its event there by name.
    for (const stereopair::Binding& binding : stereopair::kBindings) {
        QObject* control = findChild<QObject*>(QString::fromUtf8(binding.control.data(), binding.control.size()));
        const std::string name(binding.control);
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            connect(button, &QAbstractButton::clicked, this, [this, button, name] { controller_.clicked(name, button); });
        } else if (auto* group = qobject_cast<RadioGroup*>(control)) {
            connect(group, &RadioGroup::selectionMoved, this,
                    [this, group, name] { controller_.selectionMoved(name, group->itemIndex(), group); });
        } else if (auto* action = qobject_cast<QAction*>(control)) {
            connect(action, &QAction::triggered, this, [this, action, name] { controller_.clicked(name, action); });
        }
    }
    connect(ui->BitBtn1, &QAbstractButton::clicked, this, &QWidget::close);

    // The client area is 781 x 504 under the menu bar, placed at 13, 19.
    resize(781, 504 + menuBar()->sizeHint().height());
    move(13, 19);
    ui->Button1->setFocus();

    // The start-up pair is painted before the window first shows, so the
    // first frame already holds it. Nothing can have reached the window yet,
    // so this is the pair its first activation would paint.
    if (controller_.startUp()) LogStartUpStep("start-up pair painted");
}

TForm1::~TForm1() = default;

// Before the handler's error box: the box shows over the new pictures.
void TForm1::showImages() {
    ui->Image1->repaint();
    ui->Image2->repaint();
}

void TForm1::showError(std::string_view message) {
    const auto box = MakeErrorBox(this, applicationTitle(), message);
    showErrorBox_(*box);
}

void TForm1::paintEvent(QPaintEvent* event) {
    QMainWindow::paintEvent(event);
    if (iconGiven_) return;
    iconGiven_ = true;
    // The task bar shows the program's own icon; the caption stays "Form1".
    // Drawing it takes a few milliseconds, so it comes after the first frame.
    QMetaObject::invokeMethod(
        this, [this] { setWindowIcon(QIcon(QStringLiteral(":/stereopair.svg"))); }, Qt::QueuedConnection);
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    // An error in painting the start-up pair is shown once the window is
    // there to show it over.
    QMetaObject::invokeMethod(this, [this] { controller_.shown(); }, Qt::QueuedConnection);
    // Without a window manager nothing gives a new window the keyboard: ask.
    activateWindow();
}

// A radio group is one stop in the focus order, entered at its selected item;
// the order itself is the layout's focus chain.
QList<QWidget*> TForm1::tabStops() const {
    QList<QWidget*> stops;
    QWidget* widget = ui->Button1;
    do {
        QWidget* stop = widget;
        if (auto* group = qobject_cast<RadioGroup*>(widget->parentWidget())) stop = group;
        const bool takesTab = stop != widget || (widget->focusPolicy() & Qt::TabFocus);
        if (takesTab && widget->isVisibleTo(this) && widget->isEnabled() && !stops.contains(stop) &&
            ui->ClientArea->isAncestorOf(widget))
            stops.append(stop);
        widget = widget->nextInFocusChain();
    } while (widget && widget != ui->Button1);
    return stops;
}

bool TForm1::focusNextPrevChild(bool next) {
    const QList<QWidget*> stops = tabStops();
    QWidget* focus = focusWidget();
    if (stops.isEmpty() || !focus) return QMainWindow::focusNextPrevChild(next);
    QWidget* current = focus;
    if (auto* group = qobject_cast<RadioGroup*>(focus->parentWidget())) current = group;
    const qsizetype at = stops.indexOf(current);
    const qsizetype count = stops.size();
    const qsizetype to = at < 0 ? 0 : (at + (next ? 1 : count - 1)) % count;
    QWidget* target = stops[to];
    if (auto* group = qobject_cast<RadioGroup*>(target)) target = group->selectedItem();
    if (!target) return false;
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
