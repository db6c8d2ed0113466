// The window's program on Windows: the command line and record of both
// windows, the native window, the system's message loop.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/bmp_file.h"
#include "export/record_file.h"
#include "export/standard_descriptors.h"
#include "export/windows_text.h"
#include "session/recorder.h"
#include "stimulus/errors.h"
#include "win32/form1.h"
#include "window/command_line.h"
#include "window/record_header.h"

namespace {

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
        recording = stereopair::Recording::Start(*options.recordFile, stereopair::RecordHeader(), whyNot);
        if (!recording) return Fail("stereopair: cannot create the record file " + whyNot + '\n', 1);
    }
    stereopair::Recorder* const recorder = recording ? recording->recorder.get() : nullptr;

    stereopair::BmpFileSaver saver;
    const auto session = std::make_unique<stereopair::Session>(&saver);
    if (recorder) session->setObserver(recorder);
    // The start-up pair is painted before the window first shows, so the
    // first frame already holds it; an error in it is shown once it shows.
    TForm1 Form1(*session, recorder);
    if (!Form1.show(instance, showCommand)) return Fail("stereopair: cannot open the window\n", 1);
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (Form1.takeKey(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
