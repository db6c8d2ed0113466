#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string_view>

class QMessageBox;
class QWidget;

// The error box for one message: stop icon, one OK button, the application's
// title as caption, the message (with its closing "." rule) as plain text, so
// a field's text can never be taken for markup.
std::unique_ptr<QMessageBox> MakeErrorBox(QWidget* parent, const QString& title, std::string_view message);

// How a built box is shown: modal by default; tests look at it instead.
using ErrorBoxShower = std::function<void(QMessageBox&)>;
void ShowModally(QMessageBox& box);
