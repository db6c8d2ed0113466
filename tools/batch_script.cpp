#include "batch_script.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <functional>
#include <memory>
#include <new>
#include <optional>

#include "export/pfm_file.h"
#include "session/session.h"
#include "session/texts.h"
#include "stimulus/errors.h"
#include "stimulus/fields.h"
#include "stimulus/options.h"
#include "tools/script_file.h"
#include "tools/script_text.h"

namespace stereopair {

namespace {

const char* const kUsageTop =
    "usage: stereopair-batch [TOKEN | --script FILE]...\n"
    "Starts as the window does (default fields, random state 0, the start-up\n"
    "dense pair painted), then runs the tokens from left to right:\n";

// The command line's own, in the column of the tokens' list.
const char* const kUsageArguments =
    "  --script FILE      run the tokens of FILE (- for standard input), one per line\n"
    "  --help             print this text\n";

const char* const kUsageBottom =
    "In a script file each line is one token exactly as written, spaces kept; a\n"
    "carriage return ending a line is dropped; blank lines and lines starting with\n"
    "# are skipped. A line starting with \\ carries a token that holds line breaks:\n"
    "after the \\, \\\\ stands for \\, \\n for a line feed and \\r for a carriage\n"
    "return. `stereopair --record FILE` writes such files. A script is UTF-8 (a\n"
    "byte order mark first is skipped) or UTF-16 with a byte order mark; it may\n"
    "hold up to 512 MiB, and a token's line up to 4 MiB. A script is read to its\n"
    "end and checked before anything runs, then read again as it runs; one that\n"
    "changed in between stops the run there (status 2).\n"
    "A failing action prints its error (after FILE:LINE for a script's line) and\n"
    "the run goes on; the exit status is then 1. An unknown token, a script line\n"
    "it does not understand or a script it cannot read stops the run before\n"
    "anything runs (status 2).\n";

// The error number is a parameter so that errno is taken at the call, before building the message
// can change it.
std::string CannotRead(const std::string& name, int error) {
    return "cannot read the script " + PrintableText(name) + ": " + std::strerror(error);
}

}  // namespace

std::string BatchUsage() {
    return kUsageTop + TokenListText("  ") + kUsageArguments + "Fields:\n" + FieldTableText("  ") +
           "Options (OPTION=VALUE; the default is the first value, or in brackets):\n" + OptionListText("  ") +
           kUsageBottom;
}

namespace {

std::string LargerThanTheLimit(const std::string& name) {
    return "the script " + PrintableText(name) + " is larger than 512 MiB (" + std::to_string(kScriptSizeLimit) +
           " bytes)";
}

// A digest of each kScriptBlockSize bytes of a text that arrives in pieces:
// enough to tell a block that reads back otherwise than it did.
class BlockDigester {
public:
    // Cuts the pieces at block boundaries, wherever the reads happened to end. Two pieces of
    // 700000 bytes give a first block of 700000 + 348576 = 1048576 bytes, and the other 351424
    // begin the second.
    void add(std::string_view piece) {
        while (!piece.empty()) {
            const std::size_t take = std::min(piece.size(), kScriptBlockSize - filled_);
            mix(piece.substr(0, take));
            piece.remove_prefix(take);
            filled_ += take;
            if (filled_ == kScriptBlockSize) finishBlock();
        }
    }
    // Closes a last, shorter block. An empty text, or one that ends exactly on a boundary, adds no
    // digest here. The digests are moved out, so a digester serves one text.
    std::vector<std::uint64_t> finish() {
        if (filled_ > 0 || tailSize_ > 0) finishBlock();
        return std::move(digests_);
    }

private:
    static constexpr std::uint64_t kMultiplier = 0x9e3779b97f4a7c15u;
    // Both multipliers are odd and the shift-xor can be undone, so each step is one-to-one in the
    // word and in the hash. Two blocks of equal length that differ in a single word therefore get
    // different digests.
    void word(std::uint64_t w) {
        hash_ = (hash_ ^ (w * 0xbf58476d1ce4e5b9u)) * kMultiplier;
        hash_ ^= hash_ >> 29;
    }
    // Bytes that do not fill a word wait in tail_, so the digest depends on the text and not on
    // how it was split. A piece of 3 bytes and then one of 10 make one word from 3 + 5 bytes and
    // leave 5 waiting. The check feeds reads of varying length and the run feeds whole blocks, and
    // both must agree.
    void mix(std::string_view bytes) {
        while (!bytes.empty()) {
            if (tailSize_ == 0 && bytes.size() >= 8) {
                std::uint64_t w;
                std::memcpy(&w, bytes.data(), 8);
                word(w);
                bytes.remove_prefix(8);
                continue;
            }
            tail_[tailSize_++] = bytes.front();
            bytes.remove_prefix(1);
            if (tailSize_ == 8) {
                std::uint64_t w;
                std::memcpy(&w, tail_, 8);
                word(w);
                tailSize_ = 0;
            }
        }
    }
    // The zeroed word pads a short tail, and the length mixed in after it tells "a" from "a"
    // followed by a zero byte. Everything but digests_ is then reset, so a block's digest does not
    // depend on the blocks before it and can be compared alone.
    void finishBlock() {
        std::uint64_t w = 0;
        std::memcpy(&w, tail_, tailSize_);
        word(w);
        word(filled_);
        digests_.push_back(hash_);
        hash_ = 0;
        filled_ = 0;
        tailSize_ = 0;
    }

    std::uint64_t hash_ = 0;
    std::size_t filled_ = 0;
    char tail_[8] = {};
    std::size_t tailSize_ = 0;
    std::vector<std::uint64_t> digests_;
};

std::string ScriptName(const std::string& argument) {
    return argument == "-" ? "(standard input)" : PrintableText(argument);
}

}  // namespace

std::variant<CheckedScript, ScriptError> CheckScriptFile(const std::string& name) {
    CheckedScript script;
    script.name = ScriptName(name);
    script.file = OpenScriptFile(name);
    if (!script.file) return ScriptError{CannotRead(name, errno)};

    // A regular file in UTF-8 is read again where its text starts; anything
    // else (a pipe, a script in UTF-16) is read once, into a copy of its text.
    const std::int64_t start = ReadAgainStart(script.file);
    ScriptFile copy;
    const auto makeCopy = [&]() -> std::optional<ScriptError> {
        std::string whyNot;
        copy = MakeScriptCopy(whyNot);
        if (!copy) return ScriptError{"cannot keep a copy of the script " + PrintableText(name) + ": " + whyNot};
        return std::nullopt;
    };
    if (start < 0)
        if (auto error = makeCopy()) return *error;

    ScriptText text(kScriptsMustBeUtf8);
    ScriptParser parser(script.name, [](Step&&, int) {});
    BlockDigester digester;
    std::string chunk(kScriptBlockSize, '\0');
    std::uint64_t bytes = 0;
    // Takes the next piece of the text, unless a line or the copy failed.
    std::optional<ScriptError> notKept;
    const auto take = [&](std::string_view piece) {
        if (parser.error() || notKept) return;
        const bool utf16 = text.encoding() == ScriptEncoding::Utf16Le || text.encoding() == ScriptEncoding::Utf16Be;
        if (utf16 && !copy && (notKept = makeCopy())) return;
        script.size += piece.size();
        parser.add(piece);
        digester.add(piece);
        if (copy && !WriteScriptCopy(copy, piece))
            notKept = ScriptError{"cannot keep a copy of the script " + PrintableText(name) + ": " +
                                  std::strerror(errno)};
    };
    // After a line that cannot be used, the rest is still read: a script too
    // large or unreadable says so first, whatever its lines hold; and a script
    // in another encoding says that, whatever its lines seemed to hold.
    for (;;) {
        const long got = ReadScriptBytes(script.file, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return ScriptError{CannotRead(name, errno)};
        if (got == 0) break;
        bytes += static_cast<std::uint64_t>(got);
        if (bytes > kScriptSizeLimit) return ScriptError{LargerThanTheLimit(name)};
        if (text.problem()) continue;
        take(text.add(std::string_view(chunk.data(), static_cast<std::size_t>(got))));
        if (notKept) return *notKept;
    }
    take(text.finish());
    if (notKept) return *notKept;
    if (text.problem())
        return ScriptError{script.name + ":" + std::to_string(text.problemLine()) + ": " + *text.problem()};
    if (!parser.finish()) return *parser.error();
    script.blockDigests = digester.finish();
    if (copy) {
        script.file = std::move(copy);
        script.start = 0;
    } else {
        script.start = start + static_cast<std::int64_t>(text.markSize());
    }
    return script;
}

std::variant<BatchScript, ScriptError> ParseBatchArguments(const std::vector<std::string>& arguments) {
    BatchScript script;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help") {
            script.helpRequested = true;
        } else if (argument == "--script") {
            if (++i == arguments.size()) return ScriptError{"--script needs a file name"};
            auto checked = CheckScriptFile(arguments[i]);
            if (auto* error = std::get_if<ScriptError>(&checked)) return std::move(*error);
            script.parts.emplace_back(std::move(std::get<CheckedScript>(checked)));
        } else if (auto parsed = ParseToken(argument)) {
            script.parts.emplace_back(std::move(*parsed.step));
        } else {
            return ScriptError{"cannot use '" + PrintableText(argument) + "': " + parsed.whyNot};
        }
    }
    return script;
}

namespace {

// Reads a checked script again, block by block, running each block's lines
// once the block reads back as it was checked. Nothing holds more than a
// block and a line. Empty when the whole script ran, else why it stopped.
std::string RunCheckedScript(const CheckedScript& script, const std::function<void(const Step&, int line)>& run) {
    // The parser calls run from inside add() and finish(), so a block must be compared before it
    // is handed over; afterwards its lines have already acted on the session.
    ScriptParser parser(script.name, [&run](Step&& step, int line) { run(step, line); });
    const auto stopped = [&](const std::string& why) {
        return "the script " + script.name + " " + why + "; the run stopped before its line " +
               std::to_string(parser.lineCount() + 1);
    };
    const std::string changed = "changed after it was checked";
    std::string block(kScriptBlockSize, '\0');
    std::uint64_t offset = 0;
    // Bounded by the size that was checked, so lines appended since then are not run. A script of
    // 2500000 bytes is read as 1048576, 1048576 and 402848.
    for (std::size_t n = 0; offset < script.size; ++n) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kScriptBlockSize, script.size - offset));
        std::size_t have = 0;
        while (have < want) {
            // A read may return less than asked, so the position is worked out anew from what the
            // block already holds.
            const long got = ReadScriptBytesAt(script.file, block.data() + have, want - have,
                                               script.start + static_cast<std::int64_t>(offset + have));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return stopped("cannot be read again (" + std::string(std::strerror(errno)) + ")");
            // The file now ends before its checked size; the short block is refused below.
            if (got == 0) break;
            have += static_cast<std::size_t>(got);
        }
        const std::string_view piece(block.data(), have);
        BlockDigester digester;
        digester.add(piece);
        // The order of the tests matters: a full block is not empty, so finish() has a digest for
        // front(), and n is checked before it is used as an index.
        if (have < want || n >= script.blockDigests.size() || digester.finish().front() != script.blockDigests[n])
            return stopped(changed);
        if (!parser.add(piece)) return stopped(changed);
        offset += want;
    }
    if (!parser.finish()) return stopped(changed);
    return {};
}

}  // namespace

int RunBatchScript(const BatchScript& script, std::ostream& errors) {
    BmpAndPfmFileSaver saver;
    auto session = std::make_unique<Session>(&saver);
    int status = 0;
    auto attempt = [&](const std::string* name, int line, auto&& action) {
        try {
            action();
        } catch (const ActionError& e) {
            // A quoted field may hold anything a script line held: one line, printable.
            if (name) errors << *name << ':' << line << ": ";
            // The window's box has the field in view; a log line must say it,
            // once: a strict refusal's message starts with it already, as a
            // draw-rds refusal's does with its option. The only field
            // anything is divided by is the dot size.
            const std::string message = ErrorBoxText(e.message());
            const std::string_view field = !e.fieldName().empty()                  ? e.fieldName()
                                           : e.kind() == ErrorKind::DivisionByZero ? FieldName(Field::Edit14)
                                                                                   : std::string_view();
            if (!field.empty() && !message.starts_with(std::string(field) + ": ")) errors << field << ": ";
            errors << PrintableText(message) << '\n';
            status = 1;
        }
    };
    attempt(nullptr, 0, [&] { session->activate(); });
    for (const auto& part : script.parts) {
        if (const auto* step = std::get_if<Step>(&part)) {
            attempt(nullptr, 0, [&] { session->apply(*step); });
            continue;
        }
        const auto& file = std::get<CheckedScript>(part);
        const std::string stop = RunCheckedScript(file, [&](const Step& step, int line) {
            attempt(&file.name, line, [&] { session->apply(step); });
        });
        if (!stop.empty()) {
            errors << "stereopair-batch: " << stop << '\n';
            return 2;
        }
    }
    return status;
}

namespace {

// The usage on standard output; a failure to write it (a full disk, a closed
// pipe) is a failure of the run.
int PrintUsage() {
    // Flushing here brings a write failure out while the status can still show it; fflush does the
    // same for the C buffer beneath std::cout.
    std::cout << BatchUsage() << std::flush;
    if (std::cout && std::fflush(stdout) == 0) return 0;
    std::cerr << "stereopair-batch: cannot write the usage: " << std::strerror(errno) << '\n';
    return 2;
}

}  // namespace

int RunBatchCommand(const std::vector<std::string>& arguments) {
    try {
        const auto parsed = ParseBatchArguments(arguments);
        if (const auto* error = std::get_if<ScriptError>(&parsed)) {
            // One line that says why; the whole usage would bury it.
            std::cerr << "stereopair-batch: " << error->reason << '\n';
            return 2;
        }
        const auto& script = std::get<BatchScript>(parsed);
        // Help wins over the other arguments wherever it stands: "draw-all --help" prints the
        // usage and draws nothing.
        if (script.helpRequested) return PrintUsage();
        return RunBatchScript(script, std::cerr);
    } catch (const std::bad_alloc&) {
        std::cerr << "stereopair-batch: out of memory\n";
        return 2;
    }
}

}  // namespace stereopair
