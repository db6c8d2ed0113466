#include "app/error_box.h"

#include <QFileInfo>
#include <QMessageBox>

#include "stimulus/errors.h"

QString ApplicationTitle(const QString& programPath) {
    QString name = QFileInfo(programPath).fileName();
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0) name.truncate(dot);
    if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
    return name;
}

std::unique_ptr<QMessageBox> MakeErrorBox(QWidget* parent, const QString& title, std::string_view message) {
    const std::string text = stereopair::ErrorBoxText(message);
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, title, QString(), QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    box->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    box->setWindowModality(Qt::ApplicationModal);
    return box;
}

void ShowModally(QMessageBox& box) { box.exec(); }
