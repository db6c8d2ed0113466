#include <QApplication>
#include <iostream>
#include <memory>
#include <optional>

#include "app/command_line.h"
#include "app/early_start.h"
#include "app/fonts.h"
#include "app/form1.h"
#include "app/start_up_steps.h"
#include "app/translation.h"
#include "export/bmp_file.h"
#include "export/record_file.h"
#include "stimulus/script.h"

int main(int argc, char** argv) {
    LogStartUpStep("main");
    CommandLine options = ParseCommandLine(std::vector<std::string>(argv, argv + argc));
    if (options.error) {
        std::cerr << "stereopair: " << *options.error << '\n' << kWindowUsage;
        return 2;
    }
    if (options.help) {
        std::cout << kWindowUsage;
        return 0;
    }

    // The record is made before the window opens: a record that cannot be
    // written stops the program before anything is done that would be lost.
    std::unique_ptr<stereopair::RecordFile> record;
    std::optional<stereopair::Recorder> recorder;
    if (options.recordFile) {
        std::string whyNot;
        record = stereopair::RecordFile::Create(*options.recordFile, whyNot);
        if (record) recorder.emplace(*record);
        if (!record || !recorder->begin("stereopair " STEREOPAIR_VERSION " record; replay: stereopair-batch --script FILE",
                                        whyNot)) {
            std::cerr << "stereopair: cannot create the record file " << whyNot << '\n';
            return 1;
        }
    }

    stereopair::BmpFileSaver saver;
    EarlyStart early(&saver);

    std::vector<char*> qtArguments;
    for (std::string& a : options.rest) qtArguments.push_back(a.data());
    int qtArgc = static_cast<int>(qtArguments.size());
    qtArguments.push_back(nullptr);
    QApplication application(qtArgc, qtArguments.data());
    LogStartUpStep("application");
    if (QCoreApplication::arguments().size() > 1) {
        std::cerr << "stereopair: cannot use '" << QCoreApplication::arguments()[1].toStdString() << "'\n"
                  << kWindowUsage;
        return 2;
    }
    // Desktops label the task-bar entry from the desktop file (the
    // application's title), while the window itself is captioned "Form1".
    QGuiApplication::setDesktopFileName(QStringLiteral("stereopair"));
    InstallFonts();
    InstallQtJapanese(application);

    const std::unique_ptr<stereopair::Session> session = early.takeSession();
    if (recorder) session->setObserver(&*recorder);
    TForm1 Form1(*session, {.recorder = recorder ? &*recorder : nullptr});
    LogStartUpStep("built");
    Form1.show();
    LogFirstFrame(Form1);
    return application.exec();
}
