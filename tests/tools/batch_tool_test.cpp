/*
 * Runs the batch program in child processes and checks its exit status, its standard error and the
 * files it saves, mostly against bytes encoded from a Session that takes the same steps in this
 * process. Since painters draw from a random state that carries over from one to the next, the two
 * sides agree only if the steps and the saves come in the same order. The expected status is 0
 * when every step succeeded, 1 when an action failed and the run went on, and 2 when the run was
 * refused or stopped. One test parses and runs a script in this process instead, because it must
 * change the file between the two.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bmp/bmp_encoder.h"
#include "session/session.h"
#include "session/texts.h"
#include "session/tokens.h"
#include "stimulus/rds_options.h"
#include "stimulus/fields.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "tools/batch_script.h"
#include "support/writer_needs.h"

namespace stereopair {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::FileContent;

// Standard output is dropped here, so tests that need it call RunProcess themselves. The status is
// -1 when the program was ended by a signal instead of exiting.
struct BatchRun {
    int status;
    std::string errors;
};

// The program's path goes in front of the arguments and no shell is involved, so spaces, escape
// bytes and Japanese text arrive unchanged. An argument cannot carry a NUL, because it is passed
// on as a C string; text with a NUL has to go through a script file. If the program cannot be
// started the status is 127, which no test here expects.
BatchRun RunBatch(const std::vector<std::string>& arguments, const testing::ProcessOptions& options = {}) {
    std::vector<std::string> command = {STEREOPAIR_BATCH};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const testing::ProcessResult result = testing::RunProcess(command, options);
    return {result.status, result.err};
}

// GoogleTest builds a new fixture object for each test, so each has its own folder and names such
// as "s.txt" cannot collide between tests. Within one test the folder is shared by all its cases,
// which is why the loops below delete earlier results first.
class BatchToolTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return temp_ / name; }
    // Replaces whatever the file held. Binary mode and the string's own length keep line endings,
    // NULs and odd bytes exactly as given, and the temporary stream closes at the end of the
    // statement, so a child started next reads the whole text.
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    testing::TempFolder temp_;
};

TEST_F(BatchToolTest, WritesTheSamePixelsAsTheSameStepsInASession) {
    // The tokens also cover a file name with a space, one without an extension, which must not
    // gain one, and a number with a leading blank, which is accepted. The repeated occluder=1 and
    // type=2 must change nothing: a second redraw would move the random state on and alter R2.bmp.
    const BatchRun run = RunBatch({"save-left=" + path("start L.bmp"), "type=0", "disparity=-7", "Edit12= 5",
                                   "draw-all", "occluder=1", "occluder=1", "occluder-gray=128", "draw-occluder",
                                   "save-right=" + path("R"), "state=4294967295", "dot-size=3", "type=2",
                                   "save-left=" + path("L"), "type=2", "save-right=" + path("R2.bmp")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");

    Session session;
    session.activate();
    // Each picture is encoded at the point where the command line saves it, since later steps
    // paint over the pair.
    const auto startLeft = EncodeBmp(session.pair().left);
    session.selectType(StimulusType::PhantomSparse);  // moves: redraw by type
    session.setField(Field::Edit13, "-7");
    session.setField(Field::Edit12, " 5");
    session.press(Press::DrawAll);
    session.selectOccluder(OccluderShape::Diamond);
    session.selectOccluder(OccluderShape::Diamond);  // already selected: nothing
    session.setField(Field::Edit6, "128");
    session.press(Press::DrawOccluder);
    const auto right = EncodeBmp(session.pair().right);
    // Replaces the state the earlier draws left behind, so the pictures after this point start
    // from 4294967295 on both sides.
    session.setRandomState(4294967295u);
    session.setField(Field::Edit14, "3");
    session.selectType(StimulusType::CaptureJulesz);
    const auto left = EncodeBmp(session.pair().left);
    session.selectType(StimulusType::CaptureJulesz);

    EXPECT_EQ(FileContent(path("start L.bmp")), startLeft);
    EXPECT_EQ(FileContent(path("R")), right);
    EXPECT_EQ(FileContent(path("L")), left);
    EXPECT_EQ(FileContent(path("R2.bmp")), EncodeBmp(session.pair().right));
}

// Each failing action gives one line, after the script's name and line when
// it comes from a script. A field's text is quoted as a terminal can show it
// on one line: control characters and a NUL as escapes, a very long text cut
// around a note of its length.
TEST_F(BatchToolTest, FailedActionsReportLikeTheErrorBoxAndTheRunGoesOn) {
    const std::string longText(1000000, '7');
    write("texts.txt", "Edit12=1\0z\ndraw-sparse\nEdit12=<i>\u202e</i>\ndraw-julesz\n"
                       "Edit12=\x1b[2J\x9b" "1\ndraw-sparse\nEdit12=x"s + longText + "\ndraw-julesz\n");
    const BatchRun run = RunBatch({"Edit4=abc", "draw-occluder", "dot-size=0", "draw-julesz", "--script",
                                   path("texts.txt"), "save-left=" + path("missing/x.bmp"),
                                   "save-left=" + path("after.bmp")});
    EXPECT_EQ(run.status, 1);
    const std::string script = path("texts.txt");
    // Holds everything from the eighth line's error to the end, including the failed save that
    // follows it. If that error is absent, find gives npos and substr throws, which fails the
    // test.
    const std::string longLine = run.errors.substr(run.errors.find(script + ":8: "));
    EXPECT_EQ(run.errors.substr(0, run.errors.size() - longLine.size()),
              "occluder-lightness-low: 'abc' は数値ではありません.\n"
              "dot-size: 0 による浮動小数点数除算.\n" +
                  script + ":2: middle: '1\\x00z' は数値ではありません.\n" +
                  script + ":4: middle: '<i>\u202e</i>' は数値ではありません.\n" +
                  script + ":6: middle: '\\x1b[2J\\x9b1' は数値ではありません.\n");
    // The field holds 1000001 bytes, yet its error and the failed save after it must fit in under
    // 1000 bytes together.
    EXPECT_LT(longLine.size(), 1000u);
    EXPECT_TRUE(longLine.starts_with(script + ":8: middle: 'x7777")) << longLine;
    // The count is that of the whole message after the field's name. Beyond the million sevens it
    // has the x, two quotes, a space, ten characters of 3 bytes each and the period: 1 + 2 + 1 +
    // 30 + 1 = 35.
    EXPECT_NE(longLine.find("[... " + std::to_string(longText.size() + 35) + " bytes in all ...]"), std::string::npos)
        << longLine;
    EXPECT_TRUE(longLine.ends_with("7777' は数値ではありません.\nファイル " + path("missing/x.bmp") +
                                   " を作成できません.\n"))
        << longLine;
    // The save comes after nothing but failed draws, so its picture must be a cleared one: no
    // failed painter may leave dots behind.
    StimulusPair cleared;
    ClearStimulus(cleared);
    EXPECT_EQ(FileContent(path("after.bmp")), EncodeBmp(cleared.left));

    // A strict refusal's message names its field already: once is enough.
    const BatchRun strict = RunBatch({"checks=strict", "disparity=400", "draw-julesz"});
    EXPECT_EQ(strict.errors, "disparity: 400 is outside -197 … 197.\n");
}

// A script's bytes in UTF-16, with the byte order mark first.
std::string Utf16Bytes(std::u16string_view text, bool little) {
    // Works unit by unit without looking at pairs, so a lone surrogate passes through as the tests
    // need. U+1F600 is the units D83D DE00 and becomes 3D D8 00 DE in little-endian order. The
    // bytes are appended from an initializer list, which keeps the zero half of an ASCII
    // character.
    std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t unit : text) {
        const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        bytes += little ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

// Widens byte by byte, which is right only below 0x80. The temporary folder's path must therefore
// be plain ASCII for the UTF-16 cases to name the right files.
std::u16string Ascii16(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The encodings a Windows user's editor and shell make: UTF-8 with a byte
// order mark, and UTF-16 with one, run as their UTF-8 text would, from a file
// and through a pipe alike, in bounded memory. UTF-16 that is not whole
// stops the run before anything runs, naming the line. Here, as names are
// bytes, other bytes stay names of their own (two Shift-JIS names, two files).
TEST_F(BatchToolTest, ScriptsInUtf8WithAMarkAndInUtf16RunAsTheirText) {
    // The same steps given as plain arguments make the picture every accepted script must
    // reproduce. Without it no comparison below means anything, so a failure ends the test here.
    ASSERT_EQ(RunBatch({"state=5", "draw-julesz", "save-left=" + path("reference.bmp")}).status, 0);
    const auto reference = FileContent(path("reference.bmp"));
    const std::u16string steps = u"state=5\r\ndraw-julesz\r\n";
    // A line is 23 UTF-16 units, or 46 bytes, so the comments alone take 4.6 million bytes before
    // the first step that does anything.
    const std::u16string comments = [] {
        std::u16string lines;
        for (int i = 0; i < 100000; ++i) lines += u"# 長いコメント行: 二つのブロックを越える\n";
        return lines;
    }();
    struct Case {
        std::string what;
        std::string bytes;
        int status;
        std::string errors;               // after the script's name
        std::vector<std::string> saved;  // each the reference's bytes
    };
    const Case cases[] = {
        {"UTF-8 with a byte order mark",
         "\xEF\xBB\xBFstate=5\ndraw-julesz\nsave-left=" + path("bom8.bmp") + "\n", 0, "", {"bom8.bmp"}},
        {"UTF-16, little-endian, Japanese and a character past U+FFFF",
         Utf16Bytes(steps + u"save-left=" + Ascii16(path("")) + u"画像 \U0001F600.bmp\r\n", true), 0, "",
         {"画像 \U0001F600.bmp"}},
        {"UTF-16, big-endian", Utf16Bytes(steps + u"save-left=" + Ascii16(path("be.bmp")), false), 0, "", {"be.bmp"}},
        {"UTF-16 over several blocks",
         Utf16Bytes(comments + steps + u"save-left=" + Ascii16(path("long16.bmp")) + u"\n", true), 0, "",
         {"long16.bmp"}},
        {"UTF-16 with a line it does not understand",
         Utf16Bytes(u"save-left=" + Ascii16(path("no1.bmp")) + u"\n#\ndraw-everything\n", true), 2,
         ":3: cannot use 'draw-everything': no action named 'draw-everything'\n", {}},
        {"UTF-16 with a surrogate without its pair",
         Utf16Bytes(u"save-left=" + Ascii16(path("no2.bmp")) + u"\nsave-left=\xD800.bmp\n", true), 2,
         ":2: the line holds half a UTF-16 character (a surrogate without its pair)\n", {}},
        {"UTF-16 ending in half a unit", Utf16Bytes(u"save-left=" + Ascii16(path("no3.bmp")) + u"\n", true) + "x", 2,
         ":2: the script ends in half a UTF-16 character\n", {}},
        {"two Shift-JIS names",
         "state=5\ndraw-julesz\nsave-left=" + path("\x93\xfa.bmp") + "\nsave-left=" + path("\x96\x7b.bmp") + "\n", 0,
         "", {"\x93\xfa.bmp", "\x96\x7b.bmp"}},
    };
    for (const Case& c : cases) {
        write("script.txt", c.bytes);
        for (const bool piped : {false, true}) {
            const std::string what = c.what + (piped ? ", through a pipe" : "");
            // The run from the file and the run through the pipe save under the same names.
            // Without this the second could pass on what the first left.
            for (const std::string& name : c.saved) fs::remove(path(name));
            for (const char* name : {"no1.bmp", "no2.bmp", "no3.bmp"}) fs::remove(path(name));
            // The word after the shell's -c text becomes $0 and the next one $1, so the program
            // and the script's path need no quoting of their own. A pipeline's status is that of
            // its last command, here the batch program.
            const testing::ProcessResult run = testing::RunProcess(
                piped ? std::vector<std::string>{"/bin/sh", "-c", "cat \"$1\" | \"$0\" --script -", STEREOPAIR_BATCH,
                                                 path("script.txt")}
                      : std::vector<std::string>{STEREOPAIR_BATCH, "--script", path("script.txt")});
            EXPECT_EQ(run.status, c.status) << what << ": " << run.err;
            EXPECT_EQ(run.err, c.errors.empty() ? "" : (piped ? "stereopair-batch: (standard input)"
                                                               : "stereopair-batch: " + path("script.txt")) +
                                                           c.errors)
                << what;
            // The peak is counted in KiB, so the bound comes to 250000 of them. For the piped run,
            // Linux includes the children the shell waited for, so the program itself is still
            // measured.
            EXPECT_LE(run.maxResidentKiB * 1024, 256'000'000) << what;
            for (const std::string& name : c.saved)
                EXPECT_EQ(FileContent(path(name)), reference) << what << ": " << name;
            for (const char* name : {"no1.bmp", "no2.bmp", "no3.bmp"})
                EXPECT_FALSE(fs::exists(path(name))) << what << ": something ran";
        }
    }
}

// Ten million lines are within what a script may hold, and errors still name
// the line.
TEST_F(BatchToolTest, AScriptOfTenMillionLinesRuns) {
    {
        std::ofstream big(path("big.txt"), std::ios::binary);
        std::string block;  // a thousand comment lines
        for (int i = 0; i < 1000; ++i) block += "#\n";
        for (int i = 0; i < 9999; ++i) big << block;
        for (int i = 0; i < 997; ++i) big << "#\n";
        big << "dot-size=0\ndraw-julesz\nsave-left=" << path("big.bmp") << "\n";
    }
    const BatchRun run = RunBatch({"--script", path("big.txt")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, path("big.txt") + ":9999999: dot-size: 0 による浮動小数点数除算.\n");
    EXPECT_TRUE(fs::exists(path("big.bmp")));
}

// A script is read twice, checked and then run, holding a block and a line
// at a time: memory stays bounded whatever a script within the limits holds.
// Each line once kept its own copy of the script's name, which took
// gigabytes here. A child's peak counts the memory of the process it was
// forked from, so this one writes its scripts piece by piece and holds none.
TEST_F(BatchToolTest, AScriptIsReadInBoundedMemory) {
    // Pads the folder's name so that the script's path is 215 bytes whatever the temporary path's
    // length. With a temporary path of 20 bytes the name gets 188 letters: 20 + 1 + 188 and the 6
    // of "/s.txt" make 215. The subtraction is unsigned, so a temporary path over 208 bytes would
    // wrap round and make the string's constructor throw. A copy of such a name for each of ten
    // million lines would be over 2 GB.
    const std::string folder = temp_.path().string() + "/" + std::string(215 - temp_.path().string().size() - 7, 'd');
    fs::create_directory(folder);
    const std::string states = folder + "/s.txt";
    {
        std::ofstream out(states, std::ios::binary);
        std::string block;
        for (int i = 0; i < 100000; ++i) block += "state=0\n";
        for (int i = 0; i < 100; ++i) out << block;
        out << "Edit1=x\ndraw-julesz\n";
    }
    {
        std::ofstream out(path("fields.txt"), std::ios::binary);
        for (int n = 1; n <= kFieldCount; ++n) {
            const std::string key = "Edit" + std::to_string(n) + "=";
            // Key and value together are exactly the longest line allowed, the line break not
            // counted. One byte more would be refused before anything ran, with status 2 instead
            // of the 1 expected below.
            out << key << std::string(kScriptLineLimit - key.size(), '1') << '\n';
        }
        out << "draw-all\n";
    }

    // In the sanitizer build, AddressSanitizer holds up to 256 MB of freed
    // memory back before reuse; the bound is the program's own.
    const char* const sanitizer = std::getenv("ASAN_OPTIONS");
    // The child's setting replaces the whole variable, so the value this process was given is
    // repeated in front to keep its other options. AddressSanitizer takes the later of two equal
    // options, so the addition has to come last.
    const testing::ProcessOptions options = {
        .environment = {"ASAN_OPTIONS=" + std::string(sanitizer ? sanitizer : "") + ":quarantine_size_mb=1"}};
    struct Case {
        std::string what;
        std::vector<std::string> command;
        std::string errors;
    };
    const Case cases[] = {
        {"ten million lines, a name of 215 bytes", {STEREOPAIR_BATCH, "--script", states},
         states + ":10000002: carrier-frequency: 'x' は数値ではありません.\n"},
        {"ten million lines through a pipe",
         {"/bin/sh", "-c", "cat \"$1\" | \"$0\" --script -", STEREOPAIR_BATCH, states},
         "(standard input):10000002: carrier-frequency: 'x' は数値ではありません.\n"},
        {"every field at the longest line", {STEREOPAIR_BATCH, "--script", path("fields.txt")}, ""},
    };
    for (const Case& c : cases) {
        const testing::ProcessResult run = testing::RunProcess(c.command, options);
        EXPECT_EQ(run.status, 1) << c.what;
        // An empty text means that the message is not compared, not that none is expected: the
        // status is still 1.
        if (!c.errors.empty()) {
            EXPECT_EQ(run.err, c.errors) << c.what;
        }
        EXPECT_LE(run.maxResidentKiB * 1024, 256'000'000) << c.what;
    }
}

// What runs is what was checked. A script that reads back otherwise as it
// runs stops the run before the first block that changed, and one that grew
// runs only the text that was checked.
TEST_F(BatchToolTest, AScriptChangedAfterItsCheckStopsBeforeTheChange) {
    const std::string padding = "#" + std::string(kScriptBlockSize, '-') + "\n";
    const std::string checked = "save-left=" + path("A") + "\n" + padding + "save-right=" + path("B") + "\n";
    const std::string stopped = "stereopair-batch: the script " + path("s.txt") +
                                " changed after it was checked; the run stopped before its line ";
    struct Case {
        std::string what;
        std::string now;
        int status;
        std::string errors;
        std::vector<std::string> saved;
    };
    // "save-left=" is 10 bytes, so "save-lefX=" changes one byte in place, while "save-right=" is
    // a byte longer and shifts all that follows. The shortened script keeps 20 bytes, which
    // already alters the first block. In the grown one the extra save must not run, so C is absent
    // from its list.
    const Case cases[] = {
        {"the first line unusable", "save-lefX=" + checked.substr(10), 2, stopped + "1\n", {}},
        {"the first line another's", "save-right=" + checked.substr(10), 2, stopped + "1\n", {}},
        {"the last line in the next block", checked.substr(0, checked.size() - 2) + "C\n", 2, stopped + "2\n", {"A"}},
        {"cut short", checked.substr(0, 20), 2, stopped + "1\n", {}},
        {"grown", checked + "save-left=" + path("C") + "\n", 0, "", {"A", "B"}},
    };
    for (const Case& c : cases) {
        for (const char* name : {"A", "B", "C"}) fs::remove(path(name));
        write("s.txt", checked);
        // Parsing and running are called directly because a child process would give no moment
        // between its check and its run at which to change the file.
        auto parsed = ParseBatchArguments({"--script", path("s.txt")});
        // The message is evaluated only when the assertion fails, and only then does the variant
        // hold a ScriptError to get.
        ASSERT_TRUE(std::holds_alternative<BatchScript>(parsed)) << std::get<ScriptError>(parsed).reason;
        {
            // Opening for both reading and writing leaves the old content in place, so the new
            // text goes over it from the start of the same file. The scope closes the stream,
            // which flushes it before the file is cut.
            std::fstream file(path("s.txt"), std::ios::binary | std::ios::in | std::ios::out);
            file << c.now;
        }
        // Writing a shorter text over a longer one leaves the old tail behind, so the file must be
        // cut to the new length.
        if (c.now.size() < checked.size()) fs::resize_file(path("s.txt"), c.now.size());
        std::ostringstream errors;
        EXPECT_EQ(RunBatchScript(std::get<BatchScript>(parsed), errors), c.status) << c.what;
        EXPECT_EQ(errors.str(), c.errors) << c.what;
        std::vector<std::string> saved;
        // Names are collected in the order A, B, C, and a case must list its files in that order
        // to compare equal.
        for (const char* name : {"A", "B", "C"})
            if (fs::exists(path(name))) saved.push_back(name);
        EXPECT_EQ(saved, c.saved) << c.what;
    }
}

TEST_F(BatchToolTest, UnusableArgumentsStopTheRunBeforeAnythingRuns) {
    write("bad line 3", "draw-all\n# fine\nEdit15=1\n");
    // The value alone fills the limit, so with the 7 bytes of "Edit12=" the line is 7 bytes too
    // long.
    write("long line 2", "draw-all\nEdit12=" + std::string(kScriptLineLimit, '7') + "\n");
    struct Case {
        std::vector<std::string> arguments;
        testing::ProcessOptions options;
        // All of standard error except its closing line break, so a second line of any kind fails
        // the case.
        std::string firstLine;
    };
    const Case cases[] = {
        {{"draw"}, {}, "stereopair-batch: cannot use 'draw': no action named 'draw'"},
        {{"draw-al"}, {}, "stereopair-batch: cannot use 'draw-al': no action named 'draw-al'; did you mean 'draw-all'?"},
        {{"Disparity=3"}, {},
         "stereopair-batch: cannot use 'Disparity=3': no field or option named 'Disparity'; did you mean 'disparity'?"},
        {{"dotsize=3"}, {}, "stereopair-batch: cannot use 'dotsize=3': no field or option named 'dotsize'; did you mean 'dot-size'?"},
        {{"colour=3"}, {}, "stereopair-batch: cannot use 'colour=3': no field or option named 'colour'"},
        {{"type=3"}, {}, "stereopair-batch: cannot use 'type=3': type takes 0, 1 or 2, not '3'"},
        {{"occluder=-1"}, {}, "stereopair-batch: cannot use 'occluder=-1': occluder takes 0 or 1, not '-1'"},
        {{"state=-1"}, {}, "stereopair-batch: cannot use 'state=-1': state takes a whole number 0 … 4294967295, not '-1'"},
        {{"save-right="}, {}, "stereopair-batch: cannot use 'save-right=': save-right takes a file name"},
        {{"draw-all=1"}, {}, "stereopair-batch: cannot use 'draw-all=1': draw-all takes no value"},
        {{"\x1b[2Jdraw-all"}, {}, "stereopair-batch: cannot use '\\x1b[2Jdraw-all': no action named '\\x1b[2Jdraw-all'"},
        {{"--script"}, {}, "stereopair-batch: --script needs a file name"},
        {{"--script", path("missing")}, {},
         "stereopair-batch: cannot read the script " + path("missing") + ": No such file or directory"},
        {{"--script", temp_.path()}, {},
         "stereopair-batch: cannot read the script " + temp_.path().string() + ": Is a directory"},
        {{"--script", "-"}, {.inputPath = temp_.path()}, "stereopair-batch: cannot read the script -: Is a directory"},
        {{"--script", "/proc/self/mem"}, {},
         "stereopair-batch: cannot read the script /proc/self/mem: Input/output error"},
        {{"--script", "/dev/zero"}, {},
         "stereopair-batch: the script /dev/zero is larger than 512 MiB (536870912 bytes)"},
        {{"--script", path("bad line 3")}, {},
         "stereopair-batch: " + path("bad line 3") + ":3: cannot use 'Edit15=1': no field or option named 'Edit15'; did you mean 'Edit1'?"},
        {{"--script", "-"}, {.input = "draw-all\n\n\\q\n"}, "stereopair-batch: (standard input):3: cannot use '\\q': no action named 'q'"},
        {{"--script", path("long line 2")}, {},
         "stereopair-batch: " + path("long line 2") + ":2: the line is longer than 4 MiB (4194304 bytes)"},
        {{"--script", "-"}, {.input = "draw-all\n", .environment = {"TMPDIR=" + path("missing")}},
         "stereopair-batch: cannot keep a copy of the script -: cannot make a file in " + path("missing") +
             ": No such file or directory"},
        {{"draw-all", "square=cyan"}, {}, "stereopair-batch: cannot use 'square=cyan': square is marked or plain, not 'cyan'"},
        {{"image-size=5000"}, {},
         "stereopair-batch: cannot use 'image-size=5000': image-size is a whole number 16 … 4096, not '5000'"},
        {{"draw-rds", "rds-density=2"}, {},
         "stereopair-batch: cannot use 'rds-density=2': rds-density is a number over 0 up to 1, not '2'"},
        {{"rds-gamma=srgb2"}, {},
         "stereopair-batch: cannot use 'rds-gamma=srgb2': rds-gamma is srgb or linear or a number 1 … 4, not 'srgb2'"},
        {{"draw-rds=1"}, {}, "stereopair-batch: cannot use 'draw-rds=1': draw-rds takes no value"},
        {{"save-disparity-left="}, {},
         "stereopair-batch: cannot use 'save-disparity-left=': save-disparity-left takes a file name"},
    };
    for (const Case& c : cases) {
        // A valid save stands in front of each unusable argument. If tokens ran as they were read,
        // never.bmp would exist by the time the bad one was found.
        std::vector<std::string> arguments = {"save-left=" + path("never.bmp")};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const BatchRun run = RunBatch(arguments, c.options);
        EXPECT_EQ(run.status, 2) << c.firstLine;
        // One line that says why, and nothing more.
        EXPECT_EQ(run.errors, c.firstLine + "\n");
        EXPECT_FALSE(fs::exists(path("never.bmp"))) << c.firstLine;
    }
}

TEST_F(BatchToolTest, HelpListsEveryFieldAndFailsWhenItCannotBeWritten) {
    const auto help = testing::RunProcess({STEREOPAIR_BATCH, "--help"});
    EXPECT_EQ(help.status, 0);
    // Going through the table makes a new field fail here until the help shows it. The blanks
    // around each name keep a longer one from standing in for it: " Edit1 " is not found in "
    // Edit12 ".
    for (const FieldRow& row : kFieldTable) {
        const std::string editN = "Edit" + std::to_string(FieldNumber(row.field));
        EXPECT_NE(help.out.find("  " + std::string(row.name) + " "), std::string::npos) << row.name;
        EXPECT_NE(help.out.find(" " + editN + " "), std::string::npos) << editN;
    }
    for (const std::string line : {"  square           marked|plain\n", "  disparity-split  halves|exact\n",
                                   "  image-size       16-4096 (300)\n", "  checks           window|strict\n",
                                   "  draw-rds ", "  save-luminance-left=FILE\n", "  save-luminance-right=FILE\n",
                                   "  save-disparity-left=FILE\n", "  save-disparity-right=FILE\n"})
        EXPECT_NE(help.out.find(line), std::string::npos) << line;
    for (const RdsOptionRow& row : kRdsOptionTable)
        EXPECT_NE(help.out.find("  " + std::string(row.name) + "  "), std::string::npos) << row.name;
    // The lists are the ones every binding's help prints, whole.
    for (const std::string& list : {TokenListText("  "), FieldTableText("  "), OptionListText("  ")})
        EXPECT_NE(help.out.find(list), std::string::npos) << list;
    // Every write to /dev/full fails for lack of space. A buffered stream may notice only when
    // flushed, so the program has to check after its last output to report this and exit with 2.
    const auto full = testing::RunProcess({STEREOPAIR_BATCH, "--help"}, {.outputPath = "/dev/full"});
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(full.err, "stereopair-batch: cannot write the usage: No space left on device\n");
}

// Options run where they stand: a new size makes new white images, so the
// start-up pair saved before is the window's and the one after is at the size.
TEST_F(BatchToolTest, OptionsAsTokensAndScriptLines) {
    write("options.txt", "square=plain\ndisparity-split=exact\ndisparity=3\ndraw-julesz\n");
    const BatchRun run = RunBatch({"save-left=" + path("L300.bmp"), "image-size=17", "save-left=" + path("white.bmp"),
                                   "--script", path("options.txt"), "save-right=" + path("R17.bmp")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");

    Session session;
    session.activate();
    EXPECT_EQ(FileContent(path("L300.bmp")), EncodeBmp(session.pair().left));
    session.setOption(Option::ImageSize, 17);
    EXPECT_EQ(FileContent(path("white.bmp")), EncodeBmp(StimulusImage(17)));
    // The values are places in the lists the help prints, counted from 0: plain in marked|plain is
    // 1, and so is exact in halves|exact.
    session.setOption(Option::Square, 1);
    session.setOption(Option::DisparitySplit, 1);
    session.setField(Field::Edit13, "3");
    session.press(Press::DrawJulesz);
    EXPECT_EQ(FileContent(path("R17.bmp")), EncodeBmp(session.pair().right));
    // A 54-byte header and 17 rows of 17 four-byte pixels, 1210 bytes in all. Rows of 32-bit
    // pixels need no padding, even at an odd width.
    EXPECT_EQ(FileContent(path("R17.bmp")).size(), 54u + 17 * 17 * 4);
}

// A PFM file read as the format says, independently of the encoder: "Pf",
// width and height, a negative scale (little-endian), rows from the bottom.
struct PfmMap {
    int width = 0, height = 0;
    std::vector<std::uint32_t> bits;  // rows from the top, as the session keeps them
};
// Uses EXPECT throughout, because GoogleTest's ASSERT macros cannot stand in a function that
// returns a value. When the size is wrong the map comes back without values, and the caller has to
// check their number before indexing.
PfmMap ReadPfm(const std::vector<std::uint8_t>& content) {
    const std::string bytes(content.begin(), content.end());
    PfmMap map;
    std::istringstream in(bytes);
    std::string magic, scale;
    in >> magic >> map.width >> map.height >> scale;
    EXPECT_EQ(magic, "Pf");
    EXPECT_EQ(scale, "-1");
    // The stream above accepts any white space between the parts, so the header is rebuilt and
    // compared to hold the separators to their exact bytes.
    const std::string header = "Pf\n" + std::to_string(map.width) + " " + std::to_string(map.height) + "\n-1\n";
    EXPECT_TRUE(bytes.starts_with(header));
    const std::size_t count = static_cast<std::size_t>(map.width) * static_cast<std::size_t>(map.height);
    EXPECT_EQ(bytes.size(), header.size() + 4 * count);
    if (bytes.size() != header.size() + 4 * count) return map;
    map.bits.resize(count);
    for (int row = 0; row < map.height; ++row)
        for (int x = 0; x < map.width; ++x) {
            const std::size_t at = header.size() + 4 * (static_cast<std::size_t>(row) * map.width + x);
            std::uint32_t word = 0;
            // The cast to unsigned char comes first because a plain char of 0x80 or more could be
            // negative and would not go into the unsigned word.
            for (int b = 0; b < 4; ++b) word |= std::uint32_t{static_cast<unsigned char>(bytes[at + b])} << (8 * b);
            // Turns the rows over: with a height of 64, the first row in the file becomes row 63.
            map.bits[static_cast<std::size_t>(map.height - 1 - row) * map.width + x] = word;
        }
    return map;
}

// The session's float as a PFM holds it: NaN (no point of that surface in
// the other eye) as +inf.
std::uint32_t PfmBits(float value) {
    // Values are compared as bits, since a NaN equals nothing, itself included. Infinity comes out
    // as 0x7F800000, the word counted in the test below.
    return std::bit_cast<std::uint32_t>(std::isnan(value) ? std::numeric_limits<float>::infinity() : value);
}

// draw-rds paints what the session paints, and the four maps are PFM files
// of what the session keeps, half-occluded pixels inf; images and maps
// saved after another painter's pair are refused with the reason.
TEST_F(BatchToolTest, DrawRdsSavesItsPairAndItsFourMapsAsPfm) {
    // The one list feeds both the command line and, through ParseToken, the session, so the two
    // cannot drift apart. Each entry must be a valid token, because the step is taken from the
    // result unchecked.
    const std::vector<std::string> options = {"image-size=64", "rds-seed=5", "rds-disparity=6", "rds-dot-shape=round",
                                              "rds-target=disc", "rds-fixation=nonius"};
    std::vector<std::string> arguments = options;
    arguments.push_back("draw-rds");
    // Puts the folder between the key and the name: "save-left=L.bmp" becomes "save-left="
    // followed by the full path of L.bmp.
    for (const std::string save : {"save-left=L.bmp", "save-right=R.bmp", "save-luminance-left=ll.pfm",
                                   "save-luminance-right=lr.pfm", "save-disparity-left=dl.pfm",
                                   "save-disparity-right=dr.pfm"})
        arguments.push_back(save.substr(0, save.find('=') + 1) + path(save.substr(save.find('=') + 1)));
    const BatchRun run = RunBatch(arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");

    Session session;
    session.activate();
    for (const std::string& token : options) session.apply(*ParseToken(token).step);
    session.drawRds();
    EXPECT_EQ(FileContent(path("L.bmp")), EncodeBmp(session.pair().left));
    EXPECT_EQ(FileContent(path("R.bmp")), EncodeBmp(session.pair().right));
    // The list below holds the addresses of this object's maps, so it has to live until the loop
    // is done.
    const auto truth = session.rdsTruth();
    const std::pair<const char*, const std::vector<float>*> maps[] = {{"ll.pfm", &truth->luminanceLeft},
                                                                      {"lr.pfm", &truth->luminanceRight},
                                                                      {"dl.pfm", &truth->disparityLeft},
                                                                      {"dr.pfm", &truth->disparityRight}};
    for (const auto& [name, values] : maps) {
        const PfmMap map = ReadPfm(FileContent(path(name)));
        EXPECT_EQ(map.width, 64);
        EXPECT_EQ(map.height, 64);
        ASSERT_EQ(map.bits.size(), values->size()) << name;
        // Counting gives one message for each map instead of up to 4096. Infinities are expected
        // only where the file's name begins with d, the two disparity maps, so renaming the files
        // would change what is checked.
        std::size_t mismatches = 0, infinite = 0;
        for (std::size_t i = 0; i < values->size(); ++i) {
            mismatches += map.bits[i] != PfmBits((*values)[i]);
            infinite += map.bits[i] == 0x7F800000u;
        }
        EXPECT_EQ(mismatches, 0u) << name << ": rows read from the bottom, NaN as inf";
        // A near disc with 6 px of disparity hides a band beside it from each eye.
        EXPECT_EQ(infinite > 0, name[0] == 'd') << name;
    }

    // Another painter, or nothing yet: the maps' saves fail, the run goes on.
    const BatchRun stale = RunBatch({"save-luminance-left=" + path("none.pfm"), "draw-rds", "draw-julesz",
                                     "save-disparity-right=" + path("stale.pfm"), "draw-rds", "image-size=32",
                                     "save-luminance-right=" + path("resized.pfm"), "draw-rds",
                                     "save-luminance-right=" + path("after.pfm")});
    // The three refusals come before any draw-rds, after draw-julesz has painted over its pair,
    // and after a new image size has replaced it. The last save follows a new draw-rds and
    // succeeds at 32 pixels.
    EXPECT_EQ(stale.status, 1);
    EXPECT_EQ(stale.errors, "the images were not painted by draw-rds.\n"
                            "the images were not painted by draw-rds.\n"
                            "the images were not painted by draw-rds.\n");
    for (const char* name : {"none.pfm", "stale.pfm", "resized.pfm"}) EXPECT_FALSE(fs::exists(path(name))) << name;
    EXPECT_EQ(ReadPfm(FileContent(path("after.pfm"))).width, 32);
}

// A refusal prints with the option's name in front, paints nothing and the
// run goes on; a map's save fails with the texts an image's save gives.
TEST_F(BatchToolTest, DrawRdsRefusalsAndFailedMapSavesReportLikeOtherActions) {
    write("rds.txt", "rds-dots=lattice\nrds-dot-size=3\ndraw-rds\n");
    // The draw-rds with dot size 2 has to succeed, or the map saves after it would be refused for
    // want of a painted pair instead of failing on their files. Saving a map and an image to the
    // same bad places lets their messages be compared.
    const BatchRun run = RunBatch({"save-left=" + path("start.bmp"), "checks=strict", "rds-target-size=301",
                                   "draw-rds", "rds-target-size=auto", "--script", path("rds.txt"),
                                   "save-left=" + path("after.bmp"), "rds-dot-size=2", "draw-rds",
                                   "save-luminance-left=" + path("missing/l.pfm"), "save-left=" + path("missing/l.bmp"),
                                   "save-disparity-left=/dev/full", "save-left=/dev/full"});
    EXPECT_EQ(run.status, 1);
    std::vector<std::string> lines;
    // Each pass adds an empty string and reads into it, so the read that fails at the end leaves
    // one too many: six lines give seven entries, and the last is removed.
    for (std::istringstream in(run.errors); std::getline(in, lines.emplace_back());) {
    }
    lines.pop_back();
    ASSERT_EQ(lines.size(), 6u) << run.errors;
    EXPECT_TRUE(lines[0].starts_with("rds-target-size: ")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with(path("rds.txt") + ":3: rds-disparity: ")) << lines[1];
    EXPECT_EQ(lines[2], "ファイル " + path("missing/l.pfm") + " を作成できません.");
    EXPECT_EQ(lines[3], "ファイル " + path("missing/l.bmp") + " を作成できません.");
    EXPECT_EQ(lines[4], lines[5]) << "a map's write error is an image's";
    EXPECT_EQ(FileContent(path("after.bmp")), FileContent(path("start.bmp"))) << "a refusal painted";
}

// Script files and tokens run left to right as one sequence; each line is
// the token as written, so a trailing space stays and fails as it would on
// the command line.
TEST_F(BatchToolTest, ScriptsRunWithTheCommandLineLeftToRight) {
    // The first script mixes both kinds of line ending and has a comment and a blank line. The
    // second has no line break after its last step, which must still run.
    write("first.txt", "# made by hand\r\ndisparity=-6\r\n\r\ntype=1\n");
    write("second.txt", "save-left=" + path("L.bmp") + "\nEdit12=12 \ndraw-julesz\nsave-right=" + path("R.bmp"));
    const BatchRun run = RunBatch({"dot-size=3", "--script", path("first.txt"), "draw-occluder", "--script", "-",
                                   "--script", path("second.txt")},
                                  {.input = "state=77\ndraw-all\n"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, path("second.txt") + ":3: middle: '12 ' は数値ではありません.\n");

    // The replay ends at draw-all. The draw-julesz in the second script fails on '12 ' and must
    // leave the pair alone, so the picture saved before it and the one saved after it both match
    // this state.
    Session session;
    session.activate();
    session.setField(Field::Edit14, "3");
    session.setField(Field::Edit13, "-6");
    session.selectType(StimulusType::CaptureSparse);
    session.press(Press::DrawOccluder);
    session.setRandomState(77);
    session.press(Press::DrawAll);
    EXPECT_EQ(FileContent(path("L.bmp")), EncodeBmp(session.pair().left));
    EXPECT_EQ(FileContent(path("R.bmp")), EncodeBmp(session.pair().right));
}

// A save to /dev/stdout, /dev/stderr or a process substitution's /dev/fd/N
// goes down that pipe, as any program's output there would.
TEST_F(BatchToolTest, SavesToStandardOutputAndProcessSubstitutions) {
    if (const std::string why = testing::Missing(testing::Need::DescriptorLinks); !why.empty()) GTEST_SKIP() << why;
    Session session;
    session.activate();
    const auto left = EncodeBmp(session.pair().left);
    const std::string leftBytes(left.begin(), left.end());

    const testing::ProcessResult out = testing::RunProcess({STEREOPAIR_BATCH, "save-left=/dev/stdout"});
    EXPECT_EQ(out.status, 0) << out.err;
    // The size is compared first because it prints as a number. The contents are compared inside
    // EXPECT_TRUE, so a mismatch does not print a whole binary picture.
    EXPECT_EQ(out.out.size(), kBmpFileSize);
    EXPECT_TRUE(out.out == leftBytes);

    const testing::ProcessResult err = testing::RunProcess({STEREOPAIR_BATCH, "save-left=/dev/stderr"});
    EXPECT_EQ(err.status, 0);
    // The picture must be all there is on standard error, so even one line of message beside it
    // would fail this.
    EXPECT_TRUE(err.err == leftBytes);

    // Process substitution is a feature of bash, not of plain sh. The wait holds the shell until
    // cat has finished, since otherwise through.bmp could be read before it is complete, and &&
    // keeps the program's own status when it fails.
    const testing::ProcessResult substituted = testing::RunProcess(
        {"bash", "-c", "\"$0\" save-left=>(cat > \"$1\") && wait $!", STEREOPAIR_BATCH, path("through.bmp")});
    EXPECT_EQ(substituted.status, 0) << substituted.err;
    EXPECT_EQ(FileContent(path("through.bmp")), left);
}

}  // namespace
}  // namespace stereopair
