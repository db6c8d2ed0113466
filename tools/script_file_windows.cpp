// Script files on Windows: names go to the system as UTF-16, and standard
// input is read as the bytes it holds (typed at a console, as the text typed).
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "export/windows_text.h"
#include "stimulus/errors.h"
#include "tools/batch_script.h"

namespace stereopair {

namespace {

std::string CannotRead(const std::string& name, int error) {
    return "cannot read the script " + PrintableText(name) + ": " + std::strerror(error);
}

std::string TooLarge(const std::string& name) {
    return "the script " + PrintableText(name) + " is larger than 512 MiB (" + std::to_string(kScriptSizeLimit) +
           " bytes)";
}

// Lines typed at a console, up to a line starting with Ctrl+Z (or the end of input).
std::optional<std::string> ReadTyped(HANDLE console, const std::string& name, std::string& whyNot) {
    std::wstring typed;
    std::wstring chunk(4096, L'\0');
    for (;;) {
        DWORD got = 0;
        if (!ReadConsoleW(console, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) {
            whyNot = CannotRead(name, ErrnoOfSystemError(GetLastError()));
            return std::nullopt;
        }
        if (got == 0) break;
        typed.append(chunk.data(), got);
        const std::size_t lineStart = typed.find_last_of(L'\n', typed.size() >= 2 ? typed.size() - 2 : 0);
        const std::size_t at = lineStart == std::wstring::npos ? 0 : lineStart + 1;
        if (at < typed.size() && typed[at] == L'\x1a') {
            typed.resize(at);
            break;
        }
        if (typed.size() > kScriptSizeLimit) {
            whyNot = TooLarge(name);
            return std::nullopt;
        }
    }
    std::string text = Utf8Text(typed);
    if (text.size() > kScriptSizeLimit) {
        whyNot = TooLarge(name);
        return std::nullopt;
    }
    return text;
}

}  // namespace

std::optional<std::string> ReadScriptFile(const std::string& name, std::string& whyNot) {
    const bool standardInput = name == "-";
    HANDLE file = INVALID_HANDLE_VALUE;
    if (standardInput) {
        file = GetStdHandle(STD_INPUT_HANDLE);
        if (file == nullptr) file = INVALID_HANDLE_VALUE;  // none given: an empty script
        if (file == INVALID_HANDLE_VALUE) return std::string();
        DWORD mode = 0;
        if (GetConsoleMode(file, &mode)) return ReadTyped(file, name, whyNot);
    } else {
        const std::wstring path = SystemFileName(name);
        file = path.empty() ? INVALID_HANDLE_VALUE
                            : CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = path.empty() ? ERROR_FILE_NOT_FOUND : GetLastError();
            // A folder cannot be opened as a file; say so as a read of one does.
            const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
            const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
            whyNot = CannotRead(name, folder ? EISDIR : ErrnoOfSystemError(error));
            return std::nullopt;
        }
    }
    std::string text;
    std::string chunk(1 << 20, '\0');
    std::optional<std::string> result;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) {
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {  // the writer has gone: the end
                result = std::move(text);
            } else {
                whyNot = CannotRead(name, ErrnoOfSystemError(error));
            }
            break;
        }
        if (got == 0) {
            result = std::move(text);
            break;
        }
        if (text.size() + got > kScriptSizeLimit) {
            whyNot = TooLarge(name);
            break;
        }
        text.append(chunk.data(), got);
    }
    if (!standardInput) CloseHandle(file);
    return result;
}

}  // namespace stereopair
