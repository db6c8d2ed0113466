#include "app/form1.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QRadioButton>
#include <array>
#include <utility>

#include "app/button_keys.h"
#include "app/failure.h"
#include "app/fonts.h"
#include "app/radio_group.h"
#include "app/save_dialogs.h"
#include "app/start_up_steps.h"
#include "session/recorder.h"
#include "stimulus/errors.h"
#include "ui_form1.h"

using stereopair::ImageSide;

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
    : QMainWindow(parent), ui(std::make_unique<Ui::TForm1>()), session_(session),
      ownDialogs_(std::make_unique<QtSaveDialogs>(this)),
      dialogs_(setup.dialogs ? setup.dialogs : ownDialogs_.get()), showErrorBox_(std::move(setup.showErrorBox)),
      recorder_(setup.recorder), title_(ApplicationTitle(QCoreApplication::applicationFilePath())) {
    {
        const FormFontsWhileBuilding formFonts;
        ui->setupUi(this);
    }
    UseDesignPixelSizes(this);

    // The fields show the session's texts and give it every change.
    for (const stereopair::FieldRow& row : stereopair::kFieldTable) {
        auto* edit = findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(stereopair::FieldNumber(row.field)));
        edit->setText(QString::fromStdString(session_.field(row.field)));
        connect(edit, &QLineEdit::textChanged, this,
                [this, field = row.field](const QString& text) { session_.setField(field, text.toStdString()); });
    }
    ui->Image1->setImage(&session_.pair().left);
    ui->Image2->setImage(&session_.pair().right);
    ui->RadioGroup1->bindItems();
    ui->RadioGroup2->bindItems();
    ui->RadioGroup1->setItemIndex(stereopair::ItemNumber(session_.stimulusType()));
    ui->RadioGroup2->setItemIndex(stereopair::ItemNumber(session_.occluderShape()));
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

    bindClick(ui->Button1, &TForm1::Button1Click);
    bindClick(ui->Button2, &TForm1::Button2Click);
    bindClick(ui->Button3, &TForm1::RadioGroup1Click);
    bindClick(ui->Button4, &TForm1::Button4Click);
    bindClick(ui->Button5, &TForm1::RadioGroup1Click);
    // A group's selection is the session's: moving it there redraws by type.
    connect(ui->RadioGroup1, &RadioGroup::selectionMoved, this,
            [this] {
                runAction([this] { session_.selectType(static_cast<stereopair::StimulusType>(ui->RadioGroup1->itemIndex())); });
            });
    connect(ui->RadioGroup2, &RadioGroup::selectionMoved, this,
            [this] {
                runAction(
                    [this] { session_.selectOccluder(static_cast<stereopair::OccluderShape>(ui->RadioGroup2->itemIndex())); });
            });
    connect(ui->BitBtn1, &QAbstractButton::clicked, this, &QWidget::close);
    const std::pair<QAction*, void (TForm1::*)(QObject*)> menu[] = {
        {ui->save1, &TForm1::save1Click},
        {ui->saveas1, &TForm1::saveas1Click},
        {ui->save2, &TForm1::save2Click},
        {ui->saveas2, &TForm1::saveas2Click}};
    for (const auto& [action, handler] : menu) {
        connect(action, &QAction::triggered, this,
                [this, action = action, handler = handler] { runAction([&] { (this->*handler)(action); }); });
    }

    // The client area is 781 x 504 under the menu bar, placed at 13, 19.
    resize(781, 504 + menuBar()->sizeHint().height());
    move(13, 19);
    ui->Button1->setFocus();

    // The start-up pair is painted before the window first shows, so the
    // first frame already holds it. Nothing can have reached the window yet,
    // so this is the pair its first activation would paint.
    startUpError_ = FailureOf([&] {
        if (session_.activate()) LogStartUpStep("start-up pair painted");
    });
}

TForm1::~TForm1() = default;

void TForm1::bindClick(QAbstractButton* button, void (TForm1::*handler)(QObject*)) {
    connect(button, &QAbstractButton::clicked, this,
            [this, button, handler] { runAction([&] { (this->*handler)(button); }); });
}

template <typename Handler>
void TForm1::runAction(Handler&& handler) {
    const std::string failure = FailureOf(std::forward<Handler>(handler));
    ui->Image1->repaint();
    ui->Image2->repaint();
    if (recorder_) {
        if (const auto reason = recorder_->takeStopReason()) showError("記録を停止しました: " + *reason);
    }
    if (!failure.empty()) showError(failure);
}

void TForm1::showError(std::string_view message) {
    const auto box = MakeErrorBox(this, title_, message);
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
    if (!startUpError_.empty()) {
        QMetaObject::invokeMethod(
            this, [this] { showError(std::exchange(startUpError_, {})); }, Qt::QueuedConnection);
    }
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

void TForm1::drawJulesz(QObject*) { session_.press(stereopair::Press::DrawJulesz); }
void TForm1::Button1Click(QObject*) { session_.press(stereopair::Press::DrawSparse); }
void TForm1::Button2Click(QObject*) { session_.press(stereopair::Press::DrawOccluder); }
void TForm1::Button4Click(QObject* Sender) { drawJulesz(Sender); }

// Redraw by type: the stereogram of the type selected in "type", never the occluder.
void TForm1::RadioGroup1Click(QObject*) { session_.press(stereopair::Press::DrawAll); }
void TForm1::RadioGroup2Click(QObject* Sender) { RadioGroup1Click(Sender); }

// The name comes from the save menu's memory or its dialog; the session
// writes the image, so a recorded session records the save.
void TForm1::save(ImageSide side, bool askFirst) {
    const auto name = askFirst ? saveNames_.saveAs(side, *dialogs_) : saveNames_.save(side, *dialogs_);
    if (name) session_.save(side, *name);
}

void TForm1::save1Click(QObject*) { save(ImageSide::Left, false); }
void TForm1::saveas1Click(QObject*) { save(ImageSide::Left, true); }
void TForm1::save2Click(QObject*) { save(ImageSide::Right, false); }
void TForm1::saveas2Click(QObject*) { save(ImageSide::Right, true); }
