// The record file on Windows: a C library descriptor on the system's handle.
#include "export/record_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "export/windows_devices.h"
#include "export/windows_text.h"

namespace stereopair {

namespace {

std::string Reason(const std::string& fileName, int error) { return fileName + ": " + std::strerror(error); }

HANDLE SystemHandle(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

std::unique_ptr<RecordFile> RecordFile::Create(const std::string& fileName, std::string& whyNot) {
    const std::wstring path = SystemFileName(fileName);
    if (path.empty()) {
        whyNot = Reason(fileName, ENOENT);
        return nullptr;
    }
    // "record.txt" would be a file, "nul.txt" is the device: the lines would
    // go nowhere; "record.txt." would be "record.txt".
    if (DeviceNameWithMore(fileName) || EndsInDotOrSpace(fileName)) {
        whyNot = Reason(fileName, EINVAL);
        return nullptr;
    }
    // Opened as a plain create would, so pipes and devices work as they do
    // for any program writing there, a file with several names stays one,
    // and a read-only file stays so.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        whyNot = Reason(fileName, ErrnoOfSystemError(GetLastError()));
        return nullptr;
    }
    const bool regular = GetFileType(file) == FILE_TYPE_DISK;
    // The system refuses to open a read-only file for writing, but not
    // everywhere it runs (wine as root): the file says it is not to be
    // changed, and it is not emptied.
    BY_HANDLE_FILE_INFORMATION about{};
    if (regular && GetFileInformationByHandle(file, &about) && (about.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
        whyNot = Reason(fileName, EACCES);
        CloseHandle(file);
        return nullptr;
    }
    if (regular && !SetEndOfFile(file)) {
        whyNot = Reason(fileName, ErrnoOfSystemError(GetLastError()));
        CloseHandle(file);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY | _O_WRONLY);
    if (fd < 0) {
        whyNot = Reason(fileName, EMFILE);
        CloseHandle(file);
        return nullptr;
    }
    return std::unique_ptr<RecordFile>(new RecordFile(fd, fileName, regular));
}

RecordFile::~RecordFile() { _close(fd_); }

bool RecordFile::writeLine(std::string_view line, std::string& whyNot) {
    std::string bytes(line);
    bytes += '\n';
    std::string_view rest = bytes;
    const HANDLE file = SystemHandle(fd_);
    while (!rest.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1 << 20));
        if (!WriteFile(file, rest.data(), chunk, &written, nullptr) || written == 0) {
            const int error = written == 0 && GetLastError() == ERROR_SUCCESS ? ENOSPC
                                                                             : ErrnoOfSystemError(GetLastError());
            // A line is whole or absent: half a line could name another file
            // than the one saved, and the replay would write it.
            if (regular_) {
                LARGE_INTEGER at{};
                at.QuadPart = whole_;
                if (SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) SetEndOfFile(file);
            }
            whyNot = Reason(fileName_, error);
            return false;
        }
        rest.remove_prefix(written);
    }
    whole_ += static_cast<off_t>(bytes.size());
    return true;
}

}  // namespace stereopair
