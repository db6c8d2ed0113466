#pragma once

#include <QMainWindow>
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "app/error_box.h"
#include "export/save_names.h"
#include "stimulus/fields.h"
#include "stimulus/image.h"
#include "stimulus/random.h"

class QAbstractButton;
class QLineEdit;
class QtSaveDialogs;
namespace Ui {
class TForm1;
}

// The main window. Each user action is one handler, run to completion; an
// error ends the handler where it arises and is shown in the error box, and
// whatever was painted before it stays.
class TForm1 : public QMainWindow, private stereopair::FieldSource {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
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

    const stereopair::StimulusPair& images() const { return images_; }
    stereopair::RandomState& randomState() { return random_; }
    stereopair::SaveNames& saveNames() { return saveNames_; }
    QtSaveDialogs& saveDialogs() { return *ownDialogs_; }
    QString applicationTitle() const { return title_; }

    // Seams for tests: answer the save dialogs, and look at error boxes
    // instead of waiting for someone to press OK.
    void setSaveDialogs(stereopair::SaveDialogs* dialogs);
    void setErrorBoxShower(ErrorBoxShower shower) { showErrorBox_ = std::move(shower); }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    std::string fieldText(int editNumber) const override;

    // What the application does with an event: run the handler, show its
    // error if it fails, and show the images as they now are.
    template <typename Handler>
    void runAction(Handler&& handler);
    void bindClick(QAbstractButton* button, void (TForm1::*handler)(QObject*));
    void showError(std::string_view message);

    QList<QWidget*> tabStops() const;

    std::unique_ptr<Ui::TForm1> ui;
    std::array<QLineEdit*, stereopair::kFieldCount> edits_{};
    stereopair::StimulusPair images_;
    stereopair::RandomState random_;
    stereopair::SaveNames saveNames_;
    std::unique_ptr<QtSaveDialogs> ownDialogs_;
    stereopair::SaveDialogs* dialogs_ = nullptr;
    ErrorBoxShower showErrorBox_ = ShowModally;
    QString title_;
    bool activatedOnce_ = false;
    bool shownOnce_ = false;
};
