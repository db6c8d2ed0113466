#pragma once

#include <QString>

#include "window/save_names.h"

class QFileDialog;
class QWidget;

// The two file-save dialogs of the save menu, SaveDialog1 for the left image
// and SaveDialog2 for the right one. Each is modal, asks no question before a
// file is replaced, accepts names in folders or of files that don't exist,
// and proposes the path last confirmed in it.
class QtSaveDialogs : public stereopair::SaveDialogs {
public:
    // Where a dialog opens before it has a path to propose.
    static QString initialFolder();

    explicit QtSaveDialogs(QWidget* parent);

    std::optional<std::string> askFileName(stereopair::ImageSide side, const std::string& proposed) override;

    // Made on first use: a file dialog is slow to build and the window
    // should be up before anyone saves.
    QFileDialog* dialog(stereopair::ImageSide side);

    // Puts the proposal into the dialog without showing it.
    void prepare(stereopair::ImageSide side, const std::string& proposed);

private:
    QWidget* parent_;
    QFileDialog* SaveDialog1 = nullptr;
    QFileDialog* SaveDialog2 = nullptr;
};
