#pragma once

#include <QMainWindow>
#include <memory>
#include <string>
#include <string_view>

#include "app/error_box.h"
#include "session/session.h"
#include "stimulus/fields.h"
#include "window/controller.h"
#include "window/save_names.h"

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

// The main window on Qt: draws the form's controls and forwards their events
// to the window's controller, which runs them on the session.
class TForm1 : public QMainWindow, private stereopair::WindowView {
    Q_OBJECT
public:
    explicit TForm1(stereopair::Session& session, FormSetup setup = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    const stereopair::Session& session() const { return controller_.session(); }
    stereopair::WindowController& controller() { return controller_; }
    QString applicationTitle() const { return QString::fromStdString(controller_.title()); }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void showImages() override;
    void showError(std::string_view message) override;

    QList<QWidget*> tabStops() const;

    std::unique_ptr<Ui::TForm1> ui;
    std::unique_ptr<QtSaveDialogs> ownDialogs_;
    ErrorBoxShower showErrorBox_;
    stereopair::WindowController controller_;
    bool shownOnce_ = false;
    bool iconGiven_ = false;
};
