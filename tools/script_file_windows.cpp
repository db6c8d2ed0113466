// Script files on Windows: names go to the system as UTF-16, standard input
// is read as the bytes it holds (typed at a console, as the text typed), and
// the copy of a script that cannot be read twice is a file that goes when
// it is closed.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "export/windows_devices.h"
#include "export/windows_text.h"
#include "stimulus/errors.h"
#include "tools/script_file.h"

namespace stereopair {

namespace {

HANDLE HandleOf(const ScriptFile& file) { return reinterpret_cast<HANDLE>(file.get()); }

ScriptFile FileOf(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? ScriptFile() : ScriptFile(reinterpret_cast<std::intptr_t>(handle));
}

// One call's worth: ReadFile and WriteFile take a 32-bit count.
DWORD Portion(std::size_t size) { return static_cast<DWORD>(std::min<std::size_t>(size, std::size_t{1} << 30)); }

long Failed(DWORD error) {
    errno = ErrnoOfSystemError(error);
    return -1;
}

// Typed lines end at a line that starts with Ctrl+Z, or at the end of input.
struct TypedInput {
    bool atLineStart = true;
    bool ended = false;
} typed;

long ReadTyped(HANDLE console, char* data, std::size_t size) {
    if (typed.ended) return 0;
    // A UTF-16 unit is at most three bytes of UTF-8, and the unit read after
    // a high surrogate makes a pair of four.
    std::wstring chunk(std::max<std::size_t>(1, std::min<std::size_t>((size - 1) / 3, 4096)), L'\0');
    DWORD got = 0;
    if (!ReadConsoleW(console, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr))
        return Failed(GetLastError());
    chunk.resize(got);
    // A character past U+FFFF that the read cut in two is read whole.
    if (!chunk.empty() && chunk.back() >= 0xD800 && chunk.back() <= 0xDBFF) {
        wchar_t low = 0;
        DWORD more = 0;
        if (ReadConsoleW(console, &low, 1, &more, nullptr) && more == 1) chunk += low;
    }
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        const bool lineStart = i == 0 ? typed.atLineStart : chunk[i - 1] == L'\n';
        if (lineStart && chunk[i] == L'\x1a') {
            chunk.resize(i);
            typed.ended = true;
            break;
        }
    }
    if (got == 0) typed.ended = true;
    if (!chunk.empty()) typed.atLineStart = chunk.back() == L'\n';
    // An unpaired surrogate typed stays no UTF-8, and the script is refused.
    const std::string text = Utf8Name(chunk);
    std::memcpy(data, text.data(), text.size());
    return static_cast<long>(text.size());
}

}  // namespace

void ScriptFile::close() {
    if (native_ != kNone) CloseHandle(reinterpret_cast<HANDLE>(native_));
    native_ = kNone;
}

ScriptFile OpenScriptFile(const std::string& name) {
    if (name == "-") {
        const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
        if (input == nullptr || input == INVALID_HANDLE_VALUE) {
            // None given: an empty script.
            return FileOf(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        }
        HANDLE own = INVALID_HANDLE_VALUE;
        if (!DuplicateHandle(GetCurrentProcess(), input, GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
            errno = ErrnoOfSystemError(GetLastError());
            return {};
        }
        return FileOf(own);
    }
    const std::wstring path = SystemFileName(name);
    if (path.empty()) {
        errno = ENOENT;
        return {};
    }
    // "script.txt" would be a file, "nul.txt" is the device: an empty script
    // that runs nothing (or, for "aux.txt", a read that never ends);
    // "script.txt." would be "script.txt".
    if (DeviceNameWithMore(name) || EndsInDotOrSpace(name)) {
        errno = EINVAL;
        return {};
    }
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A folder cannot be opened as a file; say so as a read of one does.
        const DWORD attributes = GetFileAttributesW(path.c_str());
        const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        errno = folder ? EISDIR : ErrnoOfSystemError(error);
    }
    return FileOf(file);
}

std::int64_t ReadAgainStart(const ScriptFile& file) {
    if (GetFileType(HandleOf(file)) != FILE_TYPE_DISK) return -1;
    LARGE_INTEGER here{};
    if (!SetFilePointerEx(HandleOf(file), LARGE_INTEGER{}, &here, FILE_CURRENT)) return -1;
    return here.QuadPart;
}

long ReadScriptBytes(const ScriptFile& file, char* data, std::size_t size) {
    DWORD mode = 0;
    if (GetConsoleMode(HandleOf(file), &mode)) return ReadTyped(HandleOf(file), data, size);
    DWORD got = 0;
    if (ReadFile(HandleOf(file), data, Portion(size), &got, nullptr)) return static_cast<long>(got);
    const DWORD error = GetLastError();
    // The writer has gone: the end.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    return Failed(error);
}

long ReadScriptBytesAt(const ScriptFile& file, char* data, std::size_t size, std::int64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD got = 0;
    if (ReadFile(HandleOf(file), data, Portion(size), &got, &at)) return static_cast<long>(got);
    const DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF) return 0;
    return Failed(error);
}

ScriptFile MakeScriptCopy(std::string& whyNot) {
    wchar_t folder[MAX_PATH + 1] = {};
    wchar_t name[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    DWORD error = length == 0 || length > MAX_PATH ? ERROR_PATH_NOT_FOUND : ERROR_SUCCESS;
    if (error == ERROR_SUCCESS && GetTempFileNameW(folder, L"spb", 0, name) == 0) error = GetLastError();
    if (error == ERROR_SUCCESS) {
        // Made empty by GetTempFileNameW; from here on it goes when closed, also when the program is killed.
        const HANDLE copy = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (copy != INVALID_HANDLE_VALUE) return FileOf(copy);
        error = GetLastError();
        DeleteFileW(name);
    }
    whyNot = "cannot make a file in " + PrintableText(Utf8Text(folder)) + ": " +
             std::strerror(ErrnoOfSystemError(error));
    return {};
}

bool WriteScriptCopy(const ScriptFile& copy, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD put = 0;
        if (!WriteFile(HandleOf(copy), bytes.data(), Portion(bytes.size()), &put, nullptr)) {
            errno = ErrnoOfSystemError(GetLastError());
            return false;
        }
        if (put == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(put);
    }
    return true;
}

}  // namespace stereopair
