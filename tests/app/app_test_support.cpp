/*
 * Builds the application and the windows that the app tests drive. TestWindow's constructor first
 * brings the application into being, then gives the session its observer and its prepare step, and
 * makes the form on that session last. Error boxes land in a list that the window and the form's
 * callback share. StartedWindow adds showing and activation to this.
 */
#include "app_test_support.h"

#include <QTest>
#include <gtest/gtest.h>

#include "app/fonts.h"
#include "session/recorder.h"

QApplication& TestApplication() {
    // QApplication keeps referring to argc and argv for as long as it lives, so all three are
    // static.
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        // ctest sets this; a direct run must not need a display either.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* app = new QApplication(argc, argv);
        InstallFonts();
        return app;
    }();
    return *application;
}

namespace {

FormSetup FormSetupFor(const TestSetup& setup, std::shared_ptr<std::vector<ShownErrorBox>> boxes) {
    FormSetup form;
    form.dialogs = setup.dialogs;
    form.recorder = setup.recorder;
    // Captured by value, the pointer keeps the list alive for the callback.
    form.showErrorBox = [boxes](QMessageBox& box) {
        boxes->push_back({box.icon(), box.standardButtons(), box.windowTitle(), box.text(), box.textFormat(),
                          box.windowModality()});
    };
    return form;
}

// Widgets need the application before they are made.
stereopair::Session& Prepared(stereopair::Session& session, const TestSetup& setup) {
    TestApplication();
    // Set before prepare runs, so the recorder is already observing when prepare changes the
    // session.
    session.setObserver(setup.recorder);
    if (setup.prepare) setup.prepare(session);
    return session;
}

}  // namespace

TestWindow::TestWindow(const TestSetup& setup)
    : saver_(setup.writeSome), session_(&saver_), form_(Prepared(session_, setup), FormSetupFor(setup, boxes_)) {}

std::unique_ptr<TestWindow> StartedWindow(const TestSetup& setup) {
    auto window = std::make_unique<TestWindow>(setup);
    window->form().show();
    if (!QTest::qWaitForWindowActive(&window->form())) return nullptr;
    return window;
}

int DifferingPixels(const QImage& picture, const stereopair::StimulusImage& image) {
    return stereopair::testing::DifferingPixels(image, [&](int x, int y) { return picture.pixel(x, y); });
}
