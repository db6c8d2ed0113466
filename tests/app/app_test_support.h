#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QWidget>
#include <array>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/form1.h"
#include "stimulus/fields.h"

// Lets failures show Qt strings as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// The one QApplication of a test binary, created on first use with the
// font substitutes the program installs.
QApplication& TestApplication();

// A shown and activated window, as right after start-up.
std::unique_ptr<TForm1> StartedForm();

template <typename Widget>
Widget* Control(const QWidget& form, const char* name) {
    return form.findChild<Widget*>(QString::fromLatin1(name));
}

// The window's default field texts with some replaced, for replaying an
// action through the core directly.
class ReplayFields : public stereopair::FieldSource {
public:
    explicit ReplayFields(std::map<int, std::string> changed = {}) : changed_(std::move(changed)) {}
    std::string fieldText(int editNumber) const override {
        const auto it = changed_.find(editNumber);
        if (it != changed_.end()) return it->second;
        return std::string(stereopair::kDefaultFieldTexts.at(static_cast<std::size_t>(editNumber - 1)));
    }

private:
    std::map<int, std::string> changed_;
};

// What an error box would have shown.
struct ShownErrorBox {
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QString caption;
    QString text;
    Qt::TextFormat format;
    Qt::WindowModality modality;
};

// Records the error boxes a window shows instead of waiting on them.
class ErrorBoxes {
public:
    explicit ErrorBoxes(TForm1& form);
    const std::vector<ShownErrorBox>& shown() const { return *shown_; }

private:
    std::shared_ptr<std::vector<ShownErrorBox>> shown_ = std::make_shared<std::vector<ShownErrorBox>>();
};
