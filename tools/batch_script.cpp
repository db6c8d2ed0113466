#include "batch_script.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>

#include "export/bmp_file.h"
#include "stimulus/errors.h"
#include "stimulus/session.h"

namespace stereopair {

const char* const kBatchUsage =
    "usage: stereopair-batch [TOKEN | --script FILE]...\n"
    "Starts as the window does (default fields, random state 0, the start-up\n"
    "dense pair painted), then runs the tokens from left to right:\n"
    "  EditN=TEXT         set field EditN (N 1-14) to TEXT, taken as given\n"
    "  disparity=TEXT     Edit13      dot-size=TEXT        Edit14\n"
    "  occluder-top=TEXT  Edit10      occluder-bottom=TEXT Edit11\n"
    "  occluder-gray=TEXT Edit6\n"
    "  type=N             select item N (0-2) of \"type\"; redraws by type if it moved\n"
    "  occluder=N         select item N (0-1) of \"occluder\"; redraws by type if it moved\n"
    "  draw-julesz, draw-sparse, draw-occluder, draw-all\n"
    "                     press \"draw Julesz\", \"draw sparse\", \"draw occluder\", \"draw all\"\n"
    "  save-left=FILE     write the left image as a BMP file to FILE\n"
    "  save-right=FILE    write the right image as a BMP file to FILE\n"
    "  state=N            set the random state (0-4294967295) before the next action\n"
    "  --script FILE      run the tokens of FILE (- for standard input), one per line\n"
    "  --help             print this text\n"
    "In a script file each line is one token exactly as written, spaces kept; a\n"
    "carriage return before the line feed is dropped; blank lines and lines\n"
    "starting with # are skipped. A line starting with \\ carries a token that\n"
    "holds line breaks: after the \\, \\\\ stands for \\, \\n for a line feed and \\r\n"
    "for a carriage return. `stereopair --record FILE` writes such files.\n"
    "A failing action prints its error and the run goes on; the exit status is\n"
    "then 1. An unknown token or script line stops the run before anything\n"
    "runs (status 2).\n";

std::optional<std::string> ReadScriptFile(const std::string& name, std::string& whyNot) {
    if (name == "-") return std::string(std::istreambuf_iterator<char>(std::cin), {});
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        whyNot = "cannot read the script " + name;
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        whyNot = "cannot read the script " + name;
        return std::nullopt;
    }
    return text.str();
}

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
            const auto text = readScript(arguments[i], whyNot);
            if (!text) return ScriptError{whyNot};
            auto steps = ParseScript(*text, arguments[i] == "-" ? "(standard input)" : arguments[i]);
            if (auto* error = std::get_if<ScriptError>(&steps)) return *error;
            for (Step& step : std::get<std::vector<Step>>(steps)) script.steps.push_back(std::move(step));
        } else if (auto step = ParseToken(argument)) {
            script.steps.push_back(std::move(*step));
        } else {
            return ScriptError{"cannot use '" + argument + "'"};
        }
    }
    return script;
}

int RunBatchScript(const BatchScript& script, std::ostream& errors) {
    BmpFileSaver saver;
    auto session = std::make_unique<Session>(&saver);
    int status = 0;
    auto attempt = [&](auto&& action) {
        try {
            action();
        } catch (const ActionError& e) {
            errors << ErrorBoxText(e.message()) << '\n';
            status = 1;
        }
    };
    attempt([&] { session->activate(); });
    for (const Step& step : script.steps) attempt([&] { session->apply(step); });
    return status;
}

}  // namespace stereopair
