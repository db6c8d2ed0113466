/*
 * Asks for save paths through one lasting QFileDialog per image side. askFileName() first calls
 * prepare(), which gets that side's dialog from dialog() and loads the proposal, then runs the
 * dialog and returns the confirmed path. Paths come in and go out as encoded file-name bytes and
 * are QString only in between.
 */
#include "app/save_dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace {

QFileDialog* MakeSaveDialog(QWidget* parent, const char* objectName) {
    auto* dialog = new QFileDialog(parent);
    dialog->setObjectName(QString::fromLatin1(objectName));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog on every desktop, so these options hold everywhere.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setSizeGripEnabled(true);
    dialog->setDirectory(QtSaveDialogs::initialFolder());
    return dialog;
}

// Mirrors the encodeName() in askFileName(), so a path confirmed once can be proposed again.
QString FromFileName(const std::string& name) {
    return QFile::decodeName(QByteArray(name.data(), static_cast<qsizetype>(name.size())));
}

}  // namespace

QString QtSaveDialogs::initialFolder() { return QDir::tempPath(); }

QtSaveDialogs::QtSaveDialogs(QWidget* parent) : parent_(parent) {}

QFileDialog* QtSaveDialogs::dialog(stereopair::ImageSide side) {
    if (side == stereopair::ImageSide::Left) {
        if (!SaveDialog1) SaveDialog1 = MakeSaveDialog(parent_, "SaveDialog1");
        return SaveDialog1;
    }
    if (!SaveDialog2) SaveDialog2 = MakeSaveDialog(parent_, "SaveDialog2");
    return SaveDialog2;
}

void QtSaveDialogs::prepare(stereopair::ImageSide side, const std::string& proposed) {
    QFileDialog* d = dialog(side);
    if (proposed.empty()) {
        // The dialog outlives each call, so the folder browsed to last time has to be replaced.
        d->setDirectory(initialFolder());
        d->selectFile(QString());
        return;
    }
    const QFileInfo path(FromFileName(proposed));
    // The folder of the last name may have gone since; open where a first save
    // would, keeping the file name.
    d->setDirectory(path.dir().exists() ? path.absolutePath() : initialFolder());
    // For /data/run1/left.bmp this selects left.bmp, in /data/run1 while that folder exists, else
    // in the initial folder.
    d->selectFile(path.fileName());
}

std::optional<std::string> QtSaveDialogs::askFileName(stereopair::ImageSide side, const std::string& proposed) {
    prepare(side, proposed);
    QFileDialog* d = dialog(side);
    if (d->exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = d->selectedFiles();
    // An accepted dialog without a name counts as a cancel, so the caller gets either nothing or a
    // non-empty path.
    if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
    return QFile::encodeName(chosen.first()).toStdString();
}
