#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace stereopair {

// The encodings a script arrives in, told by its first bytes: UTF-8 with or
// without a byte order mark (Notepad's default keeps one), or UTF-16 with
// one, either byte order (Notepad's "Unicode", PowerShell 5.1's `>`).
enum class ScriptEncoding { Undecided, Utf8, Utf8WithMark, Utf16Le, Utf16Be };

// A script's bytes, as they arrive in pieces cut anywhere, made the UTF-8
// text its lines are read from: the byte order mark dropped, UTF-16 turned
// into UTF-8. It holds at most a piece's text and a character's bytes.
class ScriptText {
public:
    // `utf8Only`: text that claims UTF-8 must be it, as where names go to the
    // system as UTF-16 and bytes that are not UTF-8 would all become U+FFFD.
    explicit ScriptText(bool utf8Only) : utf8Only_(utf8Only) {}

    // The text of the next bytes, valid until the next call; empty while the
    // start is still undecided, or once problem() says why the text cannot be read.
    std::string_view add(std::string_view bytes);
    // The end of the bytes: what is left, or a problem (half a character).
    std::string_view finish();

    ScriptEncoding encoding() const { return encoding_; }
    // How many bytes before the text the mark takes.
    std::size_t markSize() const;
    // The first line whose bytes are not the encoding's, as a script error
    // says it (after "NAME:LINE: "), and that line.
    const std::optional<std::string>& problem() const { return problem_; }
    int problemLine() const { return problemLine_; }

private:
    std::string_view text(std::string_view bytes);
    void checkUtf8(std::string_view bytes);
    void decodeUtf16(std::string_view bytes);
    void append(char32_t character);
    void fail(std::string why);

    bool utf8Only_;
    ScriptEncoding encoding_ = ScriptEncoding::Undecided;
    std::string start_;  // the first bytes, until they tell the encoding
    std::string out_;
    // UTF-8 checked so far: how many continuation bytes are still due, and
    // the range the next one may take.
    int due_ = 0;
    unsigned char low_ = 0x80, high_ = 0xBF;
    // UTF-16: a byte of a unit the piece cut, and a high surrogate awaiting its pair.
    std::string unitByte_;
    char16_t highSurrogate_ = 0;
    int line_ = 1;  // of the text checked so far
    std::optional<std::string> problem_;
    int problemLine_ = 0;
};

}  // namespace stereopair
