#include <QApplication>
#include <QDBusConnection>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include "app/command_line.h"
#include "app/early_start.h"
#include "app/fonts.h"
#include "app/form_style.h"
#include "app/form1.h"
#include "app/start_up_memory.h"
#include "app/start_up_steps.h"
#include "app/translation.h"
#include "export/bmp_file.h"
#include "export/record_file.h"
#include "export/standard_descriptors.h"
#include "stimulus/errors.h"
#include "stimulus/script.h"

namespace {

// The record's first line: what made it, when, and how to replay it.
std::string RecordHeader() {
    char when[64] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S %z", &local);
    return std::string("stereopair " STEREOPAIR_VERSION " record, ") + when +
           "; replay: stereopair-batch --script FILE";
}

}  // namespace

int main(int argc, char** argv) {
    stereopair::OpenStandardDescriptors();
    LogStartUpStep("main");
    MapStartUpHeap();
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
    std::unique_ptr<stereopair::RecordFile> record;
    std::optional<stereopair::Recorder> recorder;
    if (options.recordFile) {
        std::string whyNot;
        record = stereopair::RecordFile::Create(*options.recordFile, whyNot);
        if (record) recorder.emplace(*record);
        if (!record || !recorder->begin(RecordHeader(), whyNot)) {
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
        std::cerr << "stereopair: cannot use '" << stereopair::PrintableText(QCoreApplication::arguments()[1].toStdString())
                  << "'\n"
                  << kWindowUsage;
        return 2;
    }
    // Building the form wakes the accessibility bridge, which waits on the
    // main thread for the session bus to connect; connecting on the side
    // while the form is built takes that wait off the first frame.
    const std::jthread sessionBus([] { QDBusConnection::sessionBus(); });
    // Desktops label the task-bar entry from the desktop file (the
    // application's title), while the window itself is captioned "Form1".
    QGuiApplication::setDesktopFileName(QStringLiteral("stereopair"));
    InstallFormStyle();
    InstallQtJapanese(application);

    EarlyStart::Prepared prepared = early.take();
    InstallFonts();  // once the font configuration is read
    const std::unique_ptr<stereopair::Session> session = std::move(prepared.session);
    if (recorder) session->setObserver(&*recorder);
    TForm1 Form1(*session, {.recorder = recorder ? &*recorder : nullptr,
                            .startUpFailure = std::move(prepared.startUpFailure)});
    LogStartUpStep("built");
    Form1.show();
    MapBackingStore(Form1);
    LogFirstFrame(Form1);
    return application.exec();
}
