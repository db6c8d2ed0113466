#include "batch_script.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>

#include "export/bmp_file.h"
#ifndef _WIN32
#include "export/write_target.h"
#endif
#include "stimulus/errors.h"
#include "stimulus/fields.h"
#include "stimulus/session.h"

namespace stereopair {

namespace {

const char* const kUsageTop =
    "usage: stereopair-batch [TOKEN | --script FILE]...\n"
    "Starts as the window does (default fields, random state 0, the start-up\n"
    "dense pair painted), then runs the tokens from left to right:\n"
    "  NAME=TEXT          set a field to TEXT, taken as given; NAME is the field's\n"
    "                     name below, or EditN with N its number (1-14)\n"
    "  type=N             select item N (0-2) of \"type\"; redraws by type if it moved\n"
    "  occluder=N         select item N (0-1) of \"occluder\"; redraws by type if it moved\n"
    "  draw-julesz, draw-sparse, draw-occluder, draw-all\n"
    "                     press \"draw Julesz\", \"draw sparse\", \"draw occluder\", \"draw all\"\n"
    "  save-left=FILE     write the left image as a BMP file to FILE\n"
    "  save-right=FILE    write the right image as a BMP file to FILE\n"
    "  state=N            set the random state (0-4294967295) before the next action\n"
    "  --script FILE      run the tokens of FILE (- for standard input), one per line\n"
    "  --help             print this text\n";

const char* const kUsageBottom =
    "In a script file each line is one token exactly as written, spaces kept; a\n"
    "carriage return ending a line is dropped; blank lines and lines starting with\n"
    "# are skipped. A line starting with \\ carries a token that holds line breaks:\n"
    "after the \\, \\\\ stands for \\, \\n for a line feed and \\r for a carriage\n"
    "return. `stereopair --record FILE` writes such files. A script may hold up to\n"
    "512 MiB.\n"
    "A failing action prints its error (after FILE:LINE for a script's line) and\n"
    "the run goes on; the exit status is then 1. An unknown token, a script line\n"
    "it does not understand or a script it cannot read stops the run before\n"
    "anything runs (status 2).\n";

std::string Padded(std::string_view text, std::size_t width) {
    std::string padded(text);
    if (padded.size() < width) padded.append(width - padded.size(), ' ');
    return padded;
}

#ifndef _WIN32
std::string CannotRead(const std::string& name, int error) {
    return "cannot read the script " + PrintableText(name) + ": " + std::strerror(error);
}
#endif

}  // namespace

std::string BatchUsage() {
    std::string usage = kUsageTop;
    usage += "Fields (NAME, EditN, the text at start, the window's label; a field marked * is\n"
             "read and checked, but its value changes nothing):\n";
    for (const FieldRow& row : kFieldTable) {
        const std::string editN = "Edit" + std::to_string(FieldNumber(row.field));
        usage += "  " + Padded(row.name, 25) + Padded(editN, 8) + Padded(row.defaultText, 5) + FieldLabelText(row) +
                 (row.valueUsed ? "" : " *") + "\n";
    }
    return usage + kUsageBottom;
}

#ifndef _WIN32  // script_file_windows.cpp reads them there
std::optional<std::string> ReadScriptFile(const std::string& name, std::string& whyNot) {
    const bool standardInput = name == "-";
    const int fd = standardInput ? 0 : open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        whyNot = CannotRead(name, errno);
        return std::nullopt;
    }
    const Descriptor owned(standardInput ? -1 : fd);
    std::string text;
    std::string chunk(1 << 20, '\0');
    for (;;) {
        const ssize_t got = read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            whyNot = CannotRead(name, errno);
            return std::nullopt;
        }
        if (got == 0) return text;
        if (text.size() + static_cast<std::size_t>(got) > kScriptSizeLimit) {
            whyNot = "the script " + PrintableText(name) + " is larger than 512 MiB (" +
                     std::to_string(kScriptSizeLimit) + " bytes)";
            return std::nullopt;
        }
        text.append(chunk.data(), static_cast<std::size_t>(got));
    }
}
#endif

std::variant<BatchScript, ScriptError> ParseBatchArguments(const std::vector<std::string>& arguments,
                                                           const ScriptReader& readScript) {
    BatchScript script;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help") {
            script.helpRequested = true;
        } else if (argument == "--script") {
            if (++i == arguments.size()) return ScriptError{"--script needs a file name"};
            std::string whyNot;
            auto text = readScript(arguments[i], whyNot);
            if (!text) return ScriptError{whyNot};
            const std::string name = arguments[i] == "-" ? "(standard input)" : PrintableText(arguments[i]);
            std::vector<int> lines;
            auto steps = ParseScript(*text, name, &lines);
            text.reset();  // the steps hold all that is needed
            if (auto* error = std::get_if<ScriptError>(&steps)) return *error;
            auto& parsed = std::get<std::vector<Step>>(steps);
            for (std::size_t n = 0; n < parsed.size(); ++n) {
                script.steps.push_back(std::move(parsed[n]));
                script.origins.push_back(name + ":" + std::to_string(lines[n]));
            }
        } else if (auto step = ParseToken(argument)) {
            script.steps.push_back(std::move(*step));
            script.origins.emplace_back();
        } else {
            return ScriptError{"cannot use '" + PrintableText(argument) + "'"};
        }
    }
    return script;
}

int RunBatchScript(const BatchScript& script, std::ostream& errors) {
    BmpFileSaver saver;
    auto session = std::make_unique<Session>(&saver);
    int status = 0;
    auto attempt = [&](const std::string& origin, auto&& action) {
        try {
            action();
        } catch (const ActionError& e) {
            // A quoted field may hold anything a script line held: one line, printable.
            if (!origin.empty()) errors << origin << ": ";
            errors << PrintableText(ErrorBoxText(e.message())) << '\n';
            status = 1;
        }
    };
    attempt("", [&] { session->activate(); });
    for (std::size_t i = 0; i < script.steps.size(); ++i)
        attempt(i < script.origins.size() ? script.origins[i] : "", [&] { session->apply(script.steps[i]); });
    return status;
}

}  // namespace stereopair
