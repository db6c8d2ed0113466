/*
 * Sorts the arguments in one left-to-right pass into the help flag, the record file and the rest,
 * and stops at the first error.
 */
#include "window/command_line.h"

const char* const kWindowUsage =
    "usage: stereopair [--record FILE]\n"
    "Opens the window.\n"
    "  --record FILE  write what is done in the window to FILE (replacing it) as a\n"
    "                 script that `stereopair-batch --script FILE` replays exactly:\n"
    "                 one token per line, each line written before its action runs.\n"
    "                 A field text or file name holding a line break is written on a\n"
    "                 line starting with \\, where \\\\, \\n and \\r stand for \\, a line\n"
    "                 feed and a carriage return.\n"
    "  --help         print this text\n";

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (i == 0) {
            line.rest.push_back(a);
        } else if (a == "--help" || a == "-h") {
            // Scanning goes on, so a bad --record after --help still sets the error, which
            // wWinMain checks first.
            line.help = true;
        } else if (a == "--record" || a.starts_with("--record=")) {
            std::string file;
            if (a == "--record") {
                // Whatever follows is taken as the name, even an option: `--record --help` records
                // to a file called --help.
                if (++i == arguments.size()) {
                    line.error = "--record needs a file name";
                    return line;
                }
                file = arguments[i];
            } else {
                // Drops the nine characters of "--record=": --record=a.txt gives a.txt, and a bare
                // --record= gives an empty name, refused below.
                file = a.substr(9);
            }
            if (file.empty() || line.recordFile) {
                line.error = file.empty() ? "--record needs a file name" : "--record may be given once";
                return line;
            }
            line.recordFile = file;
        } else {
            // Unknown options land here too, without an error; wWinMain refuses anything after the
            // program name in rest[0].
            line.rest.push_back(a);
        }
    }
    return line;
}
