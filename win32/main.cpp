// The window's program on Windows: the Qt window's command line and record,
// the native window, the system's message loop.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "export/bmp_file.h"
#include "export/record_file.h"
#include "export/standard_descriptors.h"
#include "export/windows_text.h"
#include "session/script.h"
#include "stimulus/errors.h"
#include "win32/form1.h"

namespace {

// The record's first line: what made it, when, and how to replay it; the
// time as the Linux program gives it, its offset from UTC as +HHMM.
std::string RecordHeader() {
    const std::time_t now = std::time(nullptr);
    std::string when;
    if (const std::tm* local = std::localtime(&now)) {
        std::tm copy = *local;
        char text[64] = "";
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &copy);
        const long offset = static_cast<long>(_mkgmtime(&copy) - now) / 60;
        char zone[16];
        std::snprintf(zone, sizeof zone, " %c%02ld%02ld", offset < 0 ? '-' : '+', std::labs(offset) / 60,
                      std::labs(offset) % 60);
        when = std::string(text) + zone;
    }
    return "stereopair " STEREOPAIR_VERSION " record, " + when + "; replay: stereopair-batch --script FILE";
}

int Fail(const std::string& message, int status) {
    stereopair::WriteStandard(2, message);
    return status;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    stereopair::OpenStandardDescriptors();
    std::vector<std::string> arguments;
    // A name with an unpaired surrogate stays unlike any other, and is refused.
    for (int i = 0; i < __argc; ++i) arguments.push_back(stereopair::Utf8Name(__wargv[i]));
    const CommandLine options = ParseCommandLine(arguments);
    if (options.error) return Fail("stereopair: " + *options.error + '\n' + kWindowUsage, 2);
    if (options.help) {
        if (stereopair::WriteStandard(1, kWindowUsage)) return 0;
        return Fail(std::string("stereopair: cannot write the usage: ") + std::strerror(errno) + '\n', 2);
    }
    // No toolkit takes options of its own here.
    if (options.rest.size() > 1)
        return Fail("stereopair: cannot use '" + stereopair::PrintableText(options.rest[1]) + "'\n" + kWindowUsage, 2);

    // The record is made before the window opens: a record that cannot be
    // written stops the program before anything is done that would be lost.
    std::optional<stereopair::Recording> recording;
    if (options.recordFile) {
        std::string whyNot;
        recording = stereopair::Recording::Start(*options.recordFile, RecordHeader(), whyNot);
        if (!recording) return Fail("stereopair: cannot create the record file " + whyNot + '\n', 1);
    }
    stereopair::Recorder* const recorder = recording ? recording->recorder.get() : nullptr;

    stereopair::BmpFileSaver saver;
    const auto session = std::make_unique<stereopair::Session>(&saver);
    if (recorder) session->setObserver(recorder);
    // The start-up pair is painted before the window first shows, so the
    // first frame already holds it; an error in it is shown once it shows.
    std::string startUpError;
    try {
        session->activate();
    } catch (const stereopair::ActionError& error) {
        startUpError = error.message();
    }
    TForm1 Form1(*session, recorder, std::move(startUpError));
    if (!Form1.show(instance, showCommand)) return Fail("stereopair: cannot open the window\n", 1);
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (Form1.takeKey(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
