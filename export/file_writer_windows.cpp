// The writer on Windows: the same promises as on POSIX systems, kept with
// the system's own calls.
#include "export/file_writer.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cwchar>
#include <span>
#include <string>
#include <utility>

#include "export/windows_text.h"

namespace stereopair {

namespace {

std::string CreateMessage(std::string_view fileName) {
    std::string message = "ファイル ";
    message.append(fileName);
    message.append(" を作成できません");
    return message;
}

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
        }
        return *this;
    }

    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }
    bool close() {
        if (handle_ == INVALID_HANDLE_VALUE) return true;
        return CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Writes every byte or says it could not; `written` is how far it got. A
// caller's WriteSome gets a C library descriptor of its own on the file.
bool WriteAll(HANDLE file, std::span<const std::uint8_t> bytes, const WriteSome& writeSome, std::size_t& written) {
    written = 0;
    if (writeSome) {
        HANDLE copy = INVALID_HANDLE_VALUE;
        if (!DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
            return false;
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_BINARY | _O_WRONLY);
        if (fd < 0) {
            CloseHandle(copy);
            return false;
        }
        bool whole = true;
        while (written < bytes.size()) {
            const auto rest = bytes.subspan(written);
            const long count = writeSome(fd, rest.data(), rest.size());
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) {
                whole = false;
                break;
            }
            written += static_cast<std::size_t>(count);
        }
        _close(fd);
        return whole;
    }
    while (written < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1 << 20));
        DWORD count = 0;
        if (!WriteFile(file, bytes.data() + written, chunk, &count, nullptr) || count == 0) return false;
        written += count;
    }
    return true;
}

std::wstring FolderOf(const std::wstring& fullPath) {
    const auto slash = fullPath.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : fullPath.substr(0, slash);
}

std::wstring TemporaryNameIn(const std::wstring& folder) {
    static std::atomic<unsigned> counter{0};
    return folder + L"\\.stereopair-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(counter.fetch_add(1)) + L".tmp";
}

bool MarkForDeletion(HANDLE file, bool deleted) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleted ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// A file made whole beside its target before it takes the target's name.
// Until then the system deletes it when its handle closes, so nothing is
// left behind whatever ends the process; where the file system cannot do
// that, it is deleted here on any failure.
class NewFile {
public:
    ~NewFile() {
        const bool marked = marked_;
        handle_.close();
        if (!path_.empty() && !marked) DeleteFileW(LongPathForm(path_).c_str());
    }

    // False, with the system's error, when no file can be made in the folder.
    bool make(const std::wstring& folder) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::wstring path = TemporaryNameIn(folder);
            handle_ = Handle(CreateFileW(LongPathForm(path).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
            if (handle_) {
                path_ = path;
                marked_ = MarkForDeletion(handle_.get(), true);
                return true;
            }
            if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return false;
        }
        return false;
    }

    // Written, on disk and closed, ready to be renamed; the file no longer
    // goes with its handle from here on.
    void write(std::span<const std::uint8_t> bytes, const WriteSome& writeSome) {
        std::size_t written = 0;
        if (!WriteAll(handle_.get(), bytes, writeSome, written) || !FlushFileBuffers(handle_.get()))
            throw StreamWriteError();
        if (marked_ && !MarkForDeletion(handle_.get(), false)) throw StreamWriteError();
        marked_ = false;
        if (!handle_.close()) throw StreamWriteError();
    }

    const std::wstring& path() const { return path_; }
    // The file has taken its final name.
    void release() { path_.clear(); }

private:
    Handle handle_;
    std::wstring path_;
    bool marked_ = false;
};

bool MoveInto(const std::wstring& from, const std::wstring& to) {
    return MoveFileExW(LongPathForm(from).c_str(), LongPathForm(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// A new name: made whole aside, then moved in.
void CreateNew(const std::string& fileName, const std::wstring& target, std::span<const std::uint8_t> bytes,
               const WriteSome& writeSome) {
    NewFile file;
    if (!file.make(FolderOf(target))) throw FileCreateError(fileName);
    file.write(bytes, writeSome);
    if (!MoveInto(file.path(), target)) throw FileCreateError(fileName);
    file.release();
}

enum class Replaced { Done, NotReplaceable };

// Replaces a file of one name by a new file made whole aside. ReplaceFileW
// gives the new file the old one's ACL, attributes and streams. When the
// old file cannot be replaced so, nothing has changed and it is to be
// written in place.
Replaced Replace(const std::string& fileName, const std::wstring& target, std::span<const std::uint8_t> bytes,
                 const WriteSome& writeSome) {
    NewFile file;
    if (!file.make(FolderOf(target))) return Replaced::NotReplaceable;
    file.write(bytes, writeSome);
    if (ReplaceFileW(LongPathForm(target).c_str(), LongPathForm(file.path()).c_str(), nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        file.release();
        return Replaced::Done;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        // The old file is gone and the new one still has its temporary name:
        // it is all there is now, so it stays even if it cannot be moved.
        const bool moved = MoveInto(file.path(), target);
        file.release();
        if (!moved) throw FileCreateError(fileName);
        return Replaced::Done;
    }
    return Replaced::NotReplaceable;
}

// The file as it is: a device or a pipe takes the bytes; a file on disk
// (one with several names, or one that cannot be replaced) gets room for
// them first, so a full disk fails before anything changes, and then holds
// the bytes and nothing after them, or, if a write falls short, the bytes
// written so far.
void WriteInPlace(const std::string& fileName, HANDLE file, std::span<const std::uint8_t> bytes,
                  const WriteSome& writeSome) {
    if (GetFileType(file) != FILE_TYPE_DISK) {
        std::size_t written = 0;
        if (!WriteAll(file, bytes, writeSome, written)) throw StreamWriteError();
        return;
    }
    // Two saves writing one file in place take turns rather than mix their bytes.
    OVERLAPPED whole{};
    const bool locked = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole) != 0;
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    FILE_ALLOCATION_INFO room{};
    room.AllocationSize.QuadPart = std::max<LONGLONG>(size.QuadPart, static_cast<LONGLONG>(bytes.size()));
    if (!SetFileInformationByHandle(file, FileAllocationInfo, &room, sizeof room) &&
        (GetLastError() == ERROR_DISK_FULL || GetLastError() == ERROR_HANDLE_DISK_FULL)) {
        room.AllocationSize = size;  // gives back what a partial reservation took
        SetFileInformationByHandle(file, FileAllocationInfo, &room, sizeof room);
        if (locked) UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
        throw FileCreateError(fileName);
    }
    LARGE_INTEGER at{};
    std::size_t written = 0;
    const bool whole_written = SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && WriteAll(file, bytes, writeSome, written);
    at.QuadPart = static_cast<LONGLONG>(written);
    const bool ended = SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    const bool flushed = FlushFileBuffers(file);
    if (locked) UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    if (!whole_written || !ended || !flushed) throw StreamWriteError();
}

// The path of the file a handle is open on, links followed; the name
// itself where the system cannot tell.
std::wstring FinalPath(HANDLE file, const std::wstring& name) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return name;
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(length);
    }
    // Back to the plain form where it is short enough: LongPathForm adds the
    // prefix again where it is needed.
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
    if (path.rfind(L"\\\\?\\", 0) == 0 && path.size() > 6 && path[5] == L':') return path.substr(4);
    return path;
}

// Saves of one name, from this program or another copy of it, take turns:
// ReplaceFileW is not one step everywhere (wine moves the old file aside
// first), and two replacing one file at once could each find it gone.
class SaveTurn {
public:
    explicit SaveTurn(const std::wstring& fullPath) {
        // Names differing in case only are one file; KERNEL32's own mapping,
        // so that the batch tool need not load USER32.
        std::wstring key(fullPath.size(), L'\0');
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, fullPath.data(), static_cast<int>(fullPath.size()),
                      key.data(), static_cast<int>(key.size()), nullptr, nullptr, 0);
        std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
        for (const wchar_t c : key) hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211ULL;
        wchar_t name[64];
        swprintf(name, 64, L"Local\\stereopair-save-%016llx", static_cast<unsigned long long>(hash));
        mutex_ = CreateMutexW(nullptr, FALSE, name);
        if (mutex_) WaitForSingleObject(mutex_, INFINITE);  // an abandoned turn is taken over as it is
    }
    ~SaveTurn() {
        if (!mutex_) return;
        ReleaseMutex(mutex_);
        CloseHandle(mutex_);
    }
    SaveTurn(const SaveTurn&) = delete;
    SaveTurn& operator=(const SaveTurn&) = delete;

private:
    HANDLE mutex_ = nullptr;
};

}  // namespace

FileCreateError::FileCreateError(std::string_view fileName)
    : ActionError(ErrorKind::CannotCreate, CreateMessage(fileName)) {}

StreamWriteError::StreamWriteError() : ActionError(ErrorKind::WriteError, "ストリームへの書き込みエラー") {}

void WriteFileReplacing(const std::string& fileName, std::span<const std::uint8_t> bytes, const WriteSome& writeSome) {
    // The system would take the name only up to a NUL (a script line can
    // hold one) and write another file than the one named.
    const std::wstring full = FullPathName(fileName);
    if (full.empty()) throw FileCreateError(fileName);
    const SaveTurn turn(full);
    // The system judges the rights: one another program holds without
    // sharing it, a folder, all fail here. A file that may be written but
    // not deleted (another program keeps it from that, or its rights say
    // so) cannot be replaced, only written in place: asking ReplaceFileW
    // would fail, and under wine leave a file of its own behind.
    const auto open = [&](DWORD access) {
        return Handle(CreateFileW(LongPathForm(full).c_str(), access | GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    };
    Handle file = open(DELETE);
    const bool deletable = static_cast<bool>(file);
    if (!file && (GetLastError() == ERROR_SHARING_VIOLATION || GetLastError() == ERROR_ACCESS_DENIED)) file = open(0);
    if (!file) {
        if (GetLastError() != ERROR_FILE_NOT_FOUND) throw FileCreateError(fileName);
        CreateNew(fileName, full, bytes, writeSome);
        return;
    }
    BY_HANDLE_FILE_INFORMATION about{};
    const bool disk = GetFileType(file.get()) == FILE_TYPE_DISK;
    if (disk && !GetFileInformationByHandle(file.get(), &about)) throw FileCreateError(fileName);
    // The system refuses to open a read-only file for writing, but not
    // everywhere it runs (wine as root): the file says it is not to be changed.
    if (disk && (about.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) throw FileCreateError(fileName);
    const bool replaceable = disk && deletable && about.nNumberOfLinks == 1;
    if (replaceable) {
        // A link stays a link: the file it leads to is replaced.
        const std::wstring target = FinalPath(file.get(), full);
        file.close();
        if (Replace(fileName, target, bytes, writeSome) == Replaced::Done) return;
        file = open(0);
        if (!file) throw FileCreateError(fileName);
    }
    WriteInPlace(fileName, file.get(), bytes, writeSome);
}

}  // namespace stereopair
