#include <QApplication>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>

#include "app/fonts.h"
#include "app/form1.h"
#include "app/start_up_steps.h"
#include "app/translation.h"
#include "export/bmp_file.h"
#include "export/record_file.h"
#include "export/standard_descriptors.h"
#include "session/recorder.h"
#include "stimulus/errors.h"
#include "window/command_line.h"
#include "window/record_header.h"

int main(int argc, char** argv) {
    stereopair::OpenStandardDescriptors();
    LogStartUpStep("main");
    CommandLine options = ParseCommandLine(std::vector<std::string>(argv, argv + argc));
    if (options.error) {
        std::cerr << "stereopair: " << *options.error << '\n' << kWindowUsage;
        return 2;
    }
    if (options.help) {
        std::cout << kWindowUsage << std::flush;
        if (std::cout && std::fflush(stdout) == 0) return 0;
        std::cerr << "stereopair: cannot write the usage: " << std::strerror(errno) << '\n';
        return 2;
    }

    // The record is made before the window opens: a record that cannot be
    // written stops the program before anything is done that would be lost.
    std::optional<stereopair::Recording> recording;
    if (options.recordFile) {
        std::string whyNot;
        recording = stereopair::Recording::Start(*options.recordFile, stereopair::RecordHeader(), whyNot);
        if (!recording) {
            std::cerr << "stereopair: cannot create the record file " << whyNot << '\n';
            return 1;
        }
    }
    stereopair::Recorder* const recorder = recording ? recording->recorder.get() : nullptr;

    std::vector<char*> qtArguments;
    for (std::string& a : options.rest) qtArguments.push_back(a.data());
    int qtArgc = static_cast<int>(qtArguments.size());
    qtArguments.push_back(nullptr);
    QApplication application(qtArgc, qtArguments.data());
    LogStartUpStep("application");
    if (QCoreApplication::arguments().size() > 1) {
        std::cerr << "stereopair: cannot use '" << stereopair::PrintableText(QCoreApplication::arguments()[1].toStdString())
                  << "'\n"
                  << kWindowUsage;
        return 2;
    }
    // Desktops label the task-bar entry from the desktop file (the
    // application's title), while the window itself is captioned "Form1".
    QGuiApplication::setDesktopFileName(QStringLiteral("stereopair"));
    InstallQtJapanese(application);
    InstallFonts();

    stereopair::BmpFileSaver saver;
    stereopair::Session session(&saver);
    if (recorder) session.setObserver(recorder);
    // The window paints the start-up pair as it is built, so its first frame shows it.
    TForm1 Form1(session, {.recorder = recorder});
    LogStartUpStep("built");
    Form1.show();
    LogFirstFrame(Form1);
    return application.exec();
}
