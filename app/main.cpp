#include <QApplication>

#include "app/fonts.h"
#include "app/form1.h"
#include "app/start_up.h"
#include "app/translation.h"

int main(int argc, char** argv) {
    StartUpPreload preload;
    QApplication application(argc, argv);
    preload.applicationReady();
    // Desktops label the task-bar entry from the desktop file (the
    // application's title), while the window itself is captioned "Form1".
    QGuiApplication::setDesktopFileName(QStringLiteral("stereopair"));
    InstallFonts();
    InstallQtJapanese(application);
    TForm1 Form1;
    Form1.show();
    return application.exec();
}
