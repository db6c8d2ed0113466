// A script's bytes become the text its lines are read from, whatever the
// pieces they arrive in: the mark dropped, UTF-16 made UTF-8, and text that
// is not its encoding refused with the line it is on.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tools/script_text.h"

namespace stereopair {
namespace {

struct Read {
    std::string text;
    std::optional<std::string> problem;
    int line = 0;
    bool operator==(const Read&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Read; without it a failed comparison would not show the fields readably.
void PrintTo(const Read& read, std::ostream* out) {
    *out << "text " << ::testing::PrintToString(read.text) << ", problem "
         << ::testing::PrintToString(read.problem) << " at line " << read.line;
}

Read Text(std::string text) { return {std::move(text), std::nullopt, 0}; }
Read Problem(std::string why, int line) { return {"", std::move(why), line}; }

// What text came before a problem is the caller's to drop.
Read ReadInPieces(std::string_view bytes, bool utf8Only, std::size_t pieceSize) {
    ScriptText text(utf8Only);
    Read read = Text("");
    // The last piece may be shorter, since substr stops at the end of the bytes. A pieceSize of 0
    // would never advance.
    for (std::size_t at = 0; at < bytes.size(); at += pieceSize) read.text += text.add(bytes.substr(at, pieceSize));
    // A cut character or a partial mark can only be judged once no more bytes will come, so finish
    // follows the last add and the problem is looked at after it.
    read.text += text.finish();
    if (text.problem()) return Problem(*text.problem(), text.problemLine());
    return read;
}

// Compared word for word, so a change to the message in ScriptText has to be made here too.
constexpr const char* kNotUtf8 =
    "the line is not UTF-8 text; save the script as UTF-8 (or as UTF-16 with a byte order mark)";
constexpr const char* kHalf = "the line holds half a UTF-16 character (a surrogate without its pair)";

TEST(ScriptText, TellsTheEncodingByItsMarkAndGivesTheSameTextInAnyPieces) {
    struct Case {
        const char* what;
        std::string bytes;
        bool utf8Only;
        Read expected;
    };
    // UTF-16 rows give std::string an explicit length, because the literal would otherwise end at
    // its first zero byte. A literal is split after a hex escape where the next letter, such as
    // the a of a=1, would be read as another hex digit. In the big-endian row D83D DE00 gives
    // 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
    const Case cases[] = {
        {"UTF-8", "a=1\n日本\n", true, Text("a=1\n日本\n")},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" "a=1\n", true, Text("a=1\n")},
        {"a mark alone", "\xEF\xBB\xBF", true, Text("")},
        {"the start of a mark, then other bytes", "\xEF\xBB", false, Text("\xEF\xBB")},
        {"a mark later is text", "a\xEF\xBB\xBF", true, Text("a\xEF\xBB\xBF")},
        {"UTF-16, little-endian", std::string("\xFF\xFE" "a\0=\0\xE5\x65\n\0", 10), true, Text("a=日\n")},
        {"UTF-16, big-endian, past U+FFFF", std::string("\xFE\xFF\xD8\x3D\xDE\x00\0\n", 8), true, Text("\U0001F600\n")},
        {"UTF-16, a low surrogate first", std::string("\xFF\xFE" "a\0\n\0\x00\xDC", 8), false, Problem(kHalf, 2)},
        {"UTF-16, a high surrogate at the end", std::string("\xFF\xFE\x3D\xD8", 4), false, Problem(kHalf, 1)},
        {"UTF-16, a high surrogate before a line feed", std::string("\xFF\xFE\x3D\xD8\n\0", 6), false,
         Problem(kHalf, 1)},
        {"UTF-16, an odd byte at the end", std::string("\xFF\xFE" "a\0b", 5), false,
         Problem("the script ends in half a UTF-16 character", 1)},
        // Shift-JIS: bytes, where names are bytes; refused where they must be UTF-8.
        {"Shift-JIS, names as bytes", "save-left=\x93\xfa.bmp\n", false, Text("save-left=\x93\xfa.bmp\n")},
        {"Shift-JIS, UTF-8 only", "# ok\nsave-left=\x93\xfa.bmp\n", true, Problem(kNotUtf8, 2)},
        {"an overlong form", "\xC0\xAF", true, Problem(kNotUtf8, 1)},
        {"a surrogate in UTF-8", "\xED\xA0\x80", true, Problem(kNotUtf8, 1)},
        {"past U+10FFFF", "\xF4\x90\x80\x80", true, Problem(kNotUtf8, 1)},
        {"a character cut short at the end", "a\n\xE6\x97", true, Problem(kNotUtf8, 2)},
        {"the longest forms", "\xF4\x8F\xBF\xBF\xEF\xBF\xBF\xDF\xBF", true,
         Text("\xF4\x8F\xBF\xBF\xEF\xBF\xBF\xDF\xBF")},
    };
    for (const Case& c : cases) {
        // Size 1 parts every multi-byte character, 2 keeps UTF-16 units whole but parts surrogate
        // pairs, 3 cuts D8 from 3D in the big-endian row, and size + 1 hands everything over at
        // once.
        for (const std::size_t pieceSize : {std::size_t{1}, std::size_t{2}, std::size_t{3}, c.bytes.size() + 1}) {
            EXPECT_EQ(ReadInPieces(c.bytes, c.utf8Only, pieceSize), c.expected)
                << c.what << ", pieces of " << pieceSize;
        }
    }
}

}  // namespace
}  // namespace stereopair
