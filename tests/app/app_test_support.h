#pragma once

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QString>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/form1.h"
#include "export/bmp_file.h"
#include "session/session.h"
#include "support/image_checks.h"

// Lets failures show Qt strings as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// The one QApplication of a test binary, created on first use with the
// font substitutes the program installs.
QApplication& TestApplication();

template <typename Widget>
Widget* Control(const QWidget& form, const char* name) {
    return form.findChild<Widget*>(QString::fromLatin1(name));
}

// What an error box would have shown.
struct ShownErrorBox {
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QString caption;
    QString text;
    Qt::TextFormat format;
    Qt::WindowModality modality;
};

// What a window is made with in a test, besides its session.
struct TestSetup {
    stereopair::SaveDialogs* dialogs = nullptr;  // null: the real file dialogs
    stereopair::WriteSome writeSome = {};        // how saved bytes reach the disk
    stereopair::Recorder* recorder = nullptr;    // observes the session when given
    // Done to the session before the window is built, as a caller could.
    std::function<void(stereopair::Session&)> prepare = {};
};

// A window on a session of its own, made as the program makes them, with
// the error boxes it shows recorded instead of waiting for OK.
class TestWindow {
public:
    explicit TestWindow(const TestSetup& setup = {});

    stereopair::Session& session() { return session_; }
    TForm1& form() { return form_; }
    TForm1* operator->() { return &form_; }
    const std::vector<ShownErrorBox>& boxes() const { return *boxes_; }

private:
    stereopair::BmpFileSaver saver_;
    stereopair::Session session_;
    std::shared_ptr<std::vector<ShownErrorBox>> boxes_ = std::make_shared<std::vector<ShownErrorBox>>();
    TForm1 form_;
};

// A test window shown and activated, as right after start-up; null if it
// never became active.
std::unique_ptr<TestWindow> StartedWindow(const TestSetup& setup = {});

using stereopair::testing::SameState;

// How many pixels a shown or saved picture differs from the image in.
int DifferingPixels(const QImage& picture, const stereopair::StimulusImage& image);
