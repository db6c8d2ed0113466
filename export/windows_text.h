#pragma once

#include <streambuf>
#include <string>
#include <string_view>

namespace stereopair {

// Text between the program, which holds UTF-8 everywhere, and Windows, whose
// calls take UTF-16: file names, error numbers and the standard streams.

// UTF-16 of UTF-8 text; a byte that is not UTF-8 becomes U+FFFD. For text
// shown, never for a name: two names would become one.
std::wstring WideText(std::string_view utf8);
// UTF-8 of UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::string Utf8Text(std::wstring_view utf16);

// A name's UTF-16: empty when any byte of it is not UTF-8.
std::wstring WideName(std::string_view utf8);
// A name from the system (an argument, a typed line) as UTF-8, an unpaired
// surrogate kept as its three bytes (ED A0 80 ... ED BF BF): no UTF-8, so
// that WideName refuses the name instead of taking it for another.
std::string Utf8Name(std::wstring_view utf16);

// The full path of a file name, as the system completes it (device names
// such as NUL or COM1 become "\\.\NUL", ...); empty when the name cannot be
// one (an empty name, a NUL inside, bytes that are not UTF-8).
std::wstring FullPathName(const std::string& name);
// A full path in the form the system's calls take at any length: with the
// "\\?\" prefix from MAX_PATH - 12 characters on (the limit for a folder).
std::wstring LongPathForm(const std::wstring& fullPath);
// Both: a file name ready for CreateFileW and the like.
std::wstring SystemFileName(const std::string& name);

// The C library's error number for a system error code, so that messages
// read as the Linux build's do ("Permission denied", ...).
int ErrnoOfSystemError(unsigned long error);

// Writes UTF-8 text to standard output (1) or standard error (2): as UTF-16
// to a console, as the bytes themselves to a file or a pipe. A program
// without a console of its own writes to the console it was started from.
// False, with errno set, if the text could not be written whole.
bool WriteStandard(int stream, std::string_view utf8);

// A stream buffer writing through WriteStandard: std::cout and std::cerr
// take it in a program's main. A character split between two writes is
// held back until it is whole.
class StandardStreamBuffer : public std::streambuf {
public:
    explicit StandardStreamBuffer(int stream) : stream_(stream) {}
    ~StandardStreamBuffer() override;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    int stream_;
    std::string pending_;
};

}  // namespace stereopair
