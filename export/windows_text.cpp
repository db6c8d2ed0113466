/*
 * Carries text, file names, errors and output between the program's UTF-8 and errno and the
 * Windows API's UTF-16 and system codes. Text conversion puts up with malformed input; name
 * conversion refuses it with an empty result, which SystemFileName passes on. The stream buffer
 * collects bytes until a flush or 4096 of them, then hands whole characters to WriteStandard,
 * which sets errno when a write fails.
 */
#include "export/windows_text.h"

#include <windows.h>

#include <cerrno>
#include <climits>

#include "stimulus/utf8.h"

namespace stereopair {

std::wstring WideText(std::string_view utf8) {
    if (utf8.empty()) return {};
    // The API counts in int, so text beyond INT_MAX units is cut there; WideName refuses such a
    // length instead.
    const int size = static_cast<int>(std::min<std::size_t>(utf8.size(), INT_MAX));
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string Utf8Text(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int size = static_cast<int>(std::min<std::size_t>(utf16.size(), INT_MAX));
    const int length = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::wstring WideName(std::string_view utf8) {
    if (utf8.empty() || utf8.size() > INT_MAX) return {};
    const int size = static_cast<int>(utf8.size());
    // MB_ERR_INVALID_CHARS makes malformed UTF-8 fail. Replacement characters, as WideText lets
    // through, would turn the name into that of another file.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), length) != length) return {};
    return wide;
}

std::string Utf8Name(std::wstring_view utf16) {
    std::string utf8;
    utf8.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = static_cast<char16_t>(utf16[i]);
        // A high surrogate joins the low one after it, and ++i steps over that second half. D83D
        // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(utf16[++i]) - 0xDC00);
        AppendUtf8(c, utf8);  // an unpaired surrogate too
    }
    return utf8;
}

namespace {

bool StartsWith(const std::wstring& text, std::wstring_view start) { return text.compare(0, start.size(), start) == 0; }

}  // namespace

std::wstring FullPathName(const std::string& name) {
    const std::wstring wide = WideName(name);
    // The call below takes a C string, so a NUL inside the name would end it early and a shorter
    // name would be completed.
    if (wide.empty() || wide.find(L'\0') != std::wstring::npos) return {};
    // Already in the system's own form: nothing to complete, and completing
    // would take away what the prefix keeps (trailing dots and spaces).
    if (StartsWith(wide, L"\\\\?\\")) return wide;
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return {};
        // On success the length leaves out the terminator; when the buffer is too small it is the
        // size needed, terminator included. A 300-character path first gives 301, then 300 in a
        // buffer of 301. It is a loop because the current folder, and so the length, can change
        // between calls.
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);
    }
}

std::wstring LongPathForm(const std::wstring& fullPath) {
    // From 248 characters (260 - 12) on, the path gets the prefix that lifts the length limit; 248
    // is where the system stops creating folders by a plain path. The path must be full already,
    // since nothing completes it behind the prefix.
    if (fullPath.size() < MAX_PATH - 12 || StartsWith(fullPath, L"\\\\?\\") || StartsWith(fullPath, L"\\\\.\\"))
        return fullPath;
    // A network path trades its two leading backslashes for the UNC prefix: \\server\share\f
    // becomes \\?\UNC\server\share\f. The prefixed forms begin with two backslashes too, so they
    // have to be ruled out before this test.
    if (StartsWith(fullPath, L"\\\\")) return L"\\\\?\\UNC\\" + fullPath.substr(2);
    return L"\\\\?\\" + fullPath;
}

std::wstring SystemFileName(const std::string& name) {
    const std::wstring full = FullPathName(name);
    return full.empty() ? full : LongPathForm(full);
}

// Several system codes share one errno, so the exact cause is lost here; a code not listed becomes
// EIO.
int ErrnoOfSystemError(unsigned long error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
        case ERROR_CANNOT_MAKE:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
            return EPIPE;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_INVALID_PARAMETER:
            return EINVAL;
        default:
            return EIO;
    }
}

namespace {

// The stream's handle; for a program started without one (a window
// program from a console), the console it was started from, if any.
HANDLE StandardHandle(int stream) {
    HANDLE handle = GetStdHandle(stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) return handle;
    // Attached once, at the first need, and kept for both streams until the process ends. A
    // failure is kept as well, and later writes are then dropped.
    static const HANDLE parentConsole = [] {
        if (!AttachConsole(ATTACH_PARENT_PROCESS)) return INVALID_HANDLE_VALUE;
        return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    }();
    return parentConsole;
}

// False, with errno telling why.
bool Failed() {
    const DWORD error = GetLastError();
    // A write can succeed and still take nothing, which may leave no system error; that is
    // reported as a full disk.
    errno = error == ERROR_SUCCESS ? ENOSPC : ErrnoOfSystemError(error);
    return false;
}

}  // namespace

bool WriteStandard(int stream, std::string_view utf8) {
    const HANDLE handle = StandardHandle(stream);
    if (handle == INVALID_HANDLE_VALUE) return true;  // nowhere to write, as to a closed stream made null
    DWORD mode = 0;
    // This succeeds only for a console, which gets UTF-16 so that its code page does not matter. A
    // file or pipe gets the UTF-8 bytes unchanged.
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring wide = WideText(utf8);
        std::wstring_view rest = wide;
        while (!rest.empty()) {
            DWORD written = 0;
            const DWORD count = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 8192));
            // Taking nothing counts as failure, since the loop would otherwise never end.
            if (!WriteConsoleW(handle, rest.data(), count, &written, nullptr) || written == 0) return Failed();
            rest.remove_prefix(written);
        }
        return true;
    }
    while (!utf8.empty()) {
        DWORD written = 0;
        const DWORD count = static_cast<DWORD>(std::min<std::size_t>(utf8.size(), 1 << 20));
        if (!WriteFile(handle, utf8.data(), count, &written, nullptr) || written == 0) return Failed();
        utf8.remove_prefix(written);
    }
    return true;
}

StandardStreamBuffer::~StandardStreamBuffer() {
    // Afterwards at most three bytes are left, the start of an unfinished character, and they go
    // out as they are.
    sync();
    if (!pending_.empty()) WriteStandard(stream_, pending_);  // a character never completed
}

StandardStreamBuffer::int_type StandardStreamBuffer::overflow(int_type c) {
    // Here eof asks for a flush only: success must return something other than eof, and failure
    // returns c, which is eof itself.
    if (traits_type::eq_int_type(c, traits_type::eof())) return sync() == 0 ? traits_type::not_eof(c) : c;
    pending_.push_back(traits_type::to_char_type(c));
    if (pending_.size() >= 4096 && sync() != 0) return traits_type::eof();
    return c;
}

std::streamsize StandardStreamBuffer::xsputn(const char* text, std::streamsize count) {
    pending_.append(text, static_cast<std::size_t>(count));
    if (pending_.size() >= 4096 && sync() != 0) return 0;
    return count;
}

int StandardStreamBuffer::sync() {
    // Up to the last whole character: a console takes characters, not bytes.
    std::size_t whole = pending_.size();
    // Looks back for the last character's first byte, whose high bits tell its length. With E3 81
    // at the end, 81 is skipped and E3 needs 3 bytes but has 2, so both wait for the next sync.
    // After three continuation bytes the search stops and everything is sent.
    for (std::size_t back = 1; back <= 3 && back <= pending_.size(); ++back) {
        const unsigned char byte = static_cast<unsigned char>(pending_[pending_.size() - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        if (needed > back) whole = pending_.size() - back;
        break;
    }
    const bool written = WriteStandard(stream_, std::string_view(pending_).substr(0, whole));
    // Dropped even when the write failed, so a later sync does not send the same bytes again.
    pending_.erase(0, whole);
    return written ? 0 : -1;
}

}  // namespace stereopair
