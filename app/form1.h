#pragma once

#include <QMainWindow>
#include <memory>
#include <string>
#include <string_view>

#include "app/error_box.h"
#include "app/save_names.h"
#include "session/session.h"
#include "stimulus/fields.h"

class QAbstractButton;
class QtSaveDialogs;
namespace stereopair {
class Recorder;
}
namespace Ui {
class TForm1;
}

// What the window is given besides its session.
struct FormSetup {
    stereopair::SaveDialogs* dialogs = nullptr;  // null: the window's own file dialogs
    ErrorBoxShower showErrorBox = ShowModally;
    stereopair::Recorder* recorder = nullptr;    // the session's recorder, if it is recorded
};

// The main window: shows a session and forwards the person's input to it.
// Each user action is one handler, run to completion; an error ends the
// handler where it arises and is shown in the error box, and whatever was
// painted before it stays.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(stereopair::Session& session, FormSetup setup = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    // Handlers; Sender is the control that raised the event, unused.
    void drawJulesz(QObject* Sender);
    void Button1Click(QObject* Sender);
    void Button2Click(QObject* Sender);
    void Button4Click(QObject* Sender);
    void RadioGroup1Click(QObject* Sender);
    void RadioGroup2Click(QObject* Sender);
    void save1Click(QObject* Sender);
    void saveas1Click(QObject* Sender);
    void save2Click(QObject* Sender);
    void saveas2Click(QObject* Sender);

    const stereopair::Session& session() const { return session_; }
    const stereopair::SaveNames& saveNames() const { return saveNames_; }
    QString applicationTitle() const { return title_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // What the application does with an event: run the handler, show its
    // error if it fails, and show the images as they now are.
    template <typename Handler>
    void runAction(Handler&& handler);
    void bindClick(QAbstractButton* button, void (TForm1::*handler)(QObject*));
    void showError(std::string_view message);
    void save(stereopair::ImageSide side, bool askFirst);

    QList<QWidget*> tabStops() const;

    std::unique_ptr<Ui::TForm1> ui;
    stereopair::Session& session_;
    stereopair::SaveNames saveNames_;
    std::unique_ptr<QtSaveDialogs> ownDialogs_;
    stereopair::SaveDialogs* dialogs_;
    ErrorBoxShower showErrorBox_;
    stereopair::Recorder* recorder_;
    QString title_;
    std::string startUpError_;  // until the window shows it
    bool shownOnce_ = false;
    bool iconGiven_ = false;
};
