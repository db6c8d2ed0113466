#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <variant>
#include <vector>

#include "session/script.h"
#include "tools/script_file.h"

namespace stereopair {

// The most a script file may hold: room for ten million lines of 50 bytes.
// Past it the run stops before anything runs, as for any script that cannot
// be read.
inline constexpr std::size_t kScriptSizeLimit = std::size_t{512} << 20;  // 512 MiB

// A script file that was read to its end and found usable, kept open to be
// read again as it runs. What runs is the checked text: each block of it must
// read back as it was (`blockDigests`), so a file changed in between stops the
// run instead of running lines nobody checked.
struct CheckedScript {
    std::string name;        // as errors name it
    ScriptFile file;         // the file itself when it is a regular file, else a private copy
    std::int64_t start = 0;  // where the text starts in `file`
    std::uint64_t size = 0;
    std::vector<std::uint64_t> blockDigests;  // one per kScriptBlockSize bytes
};
inline constexpr std::size_t kScriptBlockSize = std::size_t{1} << 20;

struct BatchScript {
    // Tokens given as arguments and scripts, left to right.
    std::vector<std::variant<Step, CheckedScript>> parts;
    bool helpRequested = false;
};

// Reads the script file `name` ("-" being standard input) to its end and checks
// every line, or gives the reason it cannot run: a file that cannot be opened
// or read to its end (a folder, say), one larger than kScriptSizeLimit, a
// line that cannot be used. A regular file (standard input too) is read again
// from the same descriptor as the script runs; anything else (a pipe, a
// terminal, a device) is copied as it is read to an unnamed file in $TMPDIR
// (or /tmp; on Windows, the user's temporary folder), so memory stays
// bounded whatever the script's size.
std::variant<CheckedScript, ScriptError> CheckScriptFile(const std::string& name);

// The steps the arguments name, tokens and --script files left to right, or
// the reason they cannot run (nothing runs then).
std::variant<BatchScript, ScriptError> ParseBatchArguments(const std::vector<std::string>& arguments);

// Starts as the window does (default fields, random state 0, the start-up
// pair), then runs the steps. A failing step writes the error box's text as
// one line to `errors`, after the script's name and line if it came from
// one, and the run goes on. Returns 0, or 1 if a step failed. A script that
// cannot be read again as it was checked stops the run there, with the
// reason, and gives 2.
int RunBatchScript(const BatchScript& script, std::ostream& errors);

// The usage text: the tokens, fields and options as the session lists them
// for every front end, with the command line's own arguments and script files.
std::string BatchUsage();

// The whole command on its arguments, as both systems' programs run it:
// --help writes the usage to standard output, an argument it cannot use
// stops it with one line on standard error, and the rest runs. Returns the
// exit status.
int RunBatchCommand(const std::vector<std::string>& arguments);

}  // namespace stereopair
