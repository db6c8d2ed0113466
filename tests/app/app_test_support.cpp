#include "app_test_support.h"

#include <QTest>
#include <cstdlib>

#include "app/fonts.h"

QApplication& TestApplication() {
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

std::unique_ptr<TForm1> StartedForm() {
    TestApplication();
    auto form = std::make_unique<TForm1>();
    form->show();
    if (!QTest::qWaitForWindowActive(form.get())) return nullptr;
    return form;
}

ErrorBoxes::ErrorBoxes(TForm1& form) {
    form.setErrorBoxShower([shown = shown_](QMessageBox& box) {
        shown->push_back({box.icon(), box.standardButtons(), box.windowTitle(), box.text(), box.textFormat(),
                          box.windowModality()});
    });
}
