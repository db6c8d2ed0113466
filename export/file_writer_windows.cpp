// The writer on Windows: the system's calls under the shared skeleton of
// file_writer.cpp, which keeps the promises of file_writer.h; where Windows
// cannot keep one as Linux does, file_writer.h says what it does instead.
#include "export/file_writer.h"

#include <windows.h>
#include <aclapi.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cwchar>
#include <span>
#include <string>
#include <utility>

#include "export/in_place_lock.h"
#include "export/windows_devices.h"
#include "export/save_steps.h"
#include "export/windows_text.h"

namespace stereopair {

namespace {

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { close(); }
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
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

long WriteTo(HANDLE file, std::span<const std::uint8_t> bytes) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    DWORD count = 0;
    if (!WriteFile(file, bytes.data(), chunk, &count, nullptr)) {
        errno = ErrnoOfSystemError(GetLastError());
        return -1;
    }
    return static_cast<long>(count);
}

SystemWrite ToHandle(HANDLE file) {
    return [file](std::span<const std::uint8_t> bytes) { return WriteTo(file, bytes); };
}

std::wstring FolderOf(const std::wstring& fullPath) {
    const auto slash = fullPath.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : fullPath.substr(0, slash);
}

std::wstring Upper(const std::wstring& text) {
    // KERNEL32's own mapping, so that the batch tool need not load USER32.
    std::wstring upper(text.size(), L'\0');
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), static_cast<int>(text.size()), upper.data(),
                  static_cast<int>(upper.size()), nullptr, nullptr, 0);
    return upper;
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

// The attributes a replaced file passes on; read-only never gets this far.
// The new file is marked for the archive as any changed file is.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// What of the old file a new one must be given to take its place: its
// attributes and its access rules. `readable` false when they cannot be read.
class OldFile {
public:
    OldFile(const std::wstring& path, DWORD attributes) : attributes_(attributes & kKeptAttributes) {
        const Handle file(CreateFileW(LongPathForm(path).c_str(), READ_CONTROL,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      0, nullptr));
        readable_ = file && GetSecurityInfo(file.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                            &dacl_, nullptr, &descriptor_) == ERROR_SUCCESS;
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        if (readable_ && GetSecurityDescriptorControl(descriptor_, &control, &revision))
            protected_ = (control & SE_DACL_PROTECTED) != 0;
    }
    ~OldFile() {
        if (descriptor_) LocalFree(descriptor_);
    }
    OldFile(const OldFile&) = delete;
    OldFile& operator=(const OldFile&) = delete;

    bool readable() const { return readable_; }
    // False when the new file cannot be made all that the old one was.
    bool giveTo(HANDLE file) const {
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = attributes_ | FILE_ATTRIBUTE_ARCHIVE;
        if (!SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic)) return false;
        if (!dacl_) return true;  // none to pass on
        const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION | (protected_ ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                                  : UNPROTECTED_DACL_SECURITY_INFORMATION);
        return SetSecurityInfo(file, SE_FILE_OBJECT, what, nullptr, nullptr, dacl_, nullptr) == ERROR_SUCCESS;
    }

private:
    DWORD attributes_;
    bool readable_ = false;
    bool protected_ = false;
    PACL dacl_ = nullptr;
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

// Streams beside the file's content (a zone mark, say) would be lost by a
// new file in its place: such a file is written in place. A file system
// without streams (FAT, or wine's) has none to lose.
bool HasOtherStreams(const std::wstring& path) {
    WIN32_FIND_STREAM_DATA stream{};
    const HANDLE search = FindFirstStreamW(LongPathForm(path).c_str(), FindStreamInfoStandard, &stream, 0);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error != ERROR_HANDLE_EOF && error != ERROR_CALL_NOT_IMPLEMENTED && error != ERROR_INVALID_FUNCTION &&
               error != ERROR_NOT_SUPPORTED;
    }
    bool others = false;
    do others = others || std::wcscmp(stream.cStreamName, L"::$DATA") != 0;
    while (!others && FindNextStreamW(search, &stream));
    FindClose(search);
    return others;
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
            handle_ = Handle(CreateFileW(LongPathForm(path).c_str(), GENERIC_WRITE | DELETE | WRITE_DAC, 0, nullptr,
                                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (handle_) {
                path_ = path;
                marked_ = MarkForDeletion(handle_.get(), true);
                return true;
            }
            if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return false;
        }
        return false;
    }

    // Written and on disk, still open.
    void write(const Content& bytes, const WriteSome& writeSome) {
        std::size_t written = 0;
        if (!WriteAll(ToHandle(handle_.get()), bytes, writeSome, written) || !FlushFileBuffers(handle_.get()))
            throw StreamWriteError();
    }
    HANDLE handle() const { return handle_.get(); }

    // Closed and ready to be renamed: the file no longer goes with its
    // handle from here on, only with this object.
    void finish() {
        if (marked_ && !MarkForDeletion(handle_.get(), false)) throw StreamWriteError();
        marked_ = false;
        if (!handle_.close()) throw StreamWriteError();
    }

    // Takes `target`'s place, in one step: there is no moment without a
    // file under the name. False, with nothing changed, when it cannot.
    bool moveOver(const std::wstring& target, bool replacing) {
        const DWORD flags = MOVEFILE_WRITE_THROUGH | (replacing ? MOVEFILE_REPLACE_EXISTING : 0);
        if (!MoveFileExW(LongPathForm(path_).c_str(), LongPathForm(target).c_str(), flags)) return false;
        path_.clear();
        return true;
    }

private:
    Handle handle_;
    std::wstring path_;
    bool marked_ = false;
};

// A file on disk as the shared steps of a save in place change it.
class WindowsInPlaceFile final : public InPlaceFile {
public:
    WindowsInPlaceFile(HANDLE file, std::wstring folder) : file_(file), folder_(std::move(folder)) {}
    ~WindowsInPlaceFile() override {
        if (locked_) UnlockFileEx(file_, 0, MAXDWORD, MAXDWORD, &whole_);
    }

    // Two saves writing one file in place take turns; a range another
    // program locks is waited for, a bounded time only.
    Lock tryLock() override {
        whole_ = OVERLAPPED{};
        if (LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole_)) {
            locked_ = true;
            return Lock::Taken;
        }
        const DWORD error = GetLastError();
        return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? Lock::HeldByAnother : Lock::Unsupported;
    }

    // Free space is counted as well as asked for: a file system may take a
    // reservation it cannot honour (wine's does), and the first write past
    // the old end would then find the disk full with the picture half gone.
    bool reserve(std::size_t size) override {
        FILE_STANDARD_INFO standard{};
        if (!GetFileInformationByHandleEx(file_, FileStandardInfo, &standard, sizeof standard)) return true;
        const auto held = static_cast<unsigned long long>(std::max<LONGLONG>(standard.AllocationSize.QuadPart, 0));
        if (size > held) {
            unsigned long long needed = size - held;
            needed += needed / 64 + 65536;  // the blocks that keep track of the new ones
            ULARGE_INTEGER free{};
            if (GetDiskFreeSpaceExW(LongPathForm(folder_ + L"\\").c_str(), &free, nullptr, nullptr) &&
                free.QuadPart < needed)
                return false;
        }
        FILE_ALLOCATION_INFO room{};
        room.AllocationSize.QuadPart = std::max<LONGLONG>(standard.EndOfFile.QuadPart, static_cast<LONGLONG>(size));
        if (!SetFileInformationByHandle(file_, FileAllocationInfo, &room, sizeof room) &&
            (GetLastError() == ERROR_DISK_FULL || GetLastError() == ERROR_HANDLE_DISK_FULL)) {
            room.AllocationSize = standard.EndOfFile;  // gives back what a partial reservation took
            SetFileInformationByHandle(file_, FileAllocationInfo, &room, sizeof room);
            return false;
        }
        return true;
    }
    long write(std::span<const std::uint8_t> bytes) override { return WriteTo(file_, bytes); }
    bool rewind() override { return SetFilePointerEx(file_, LARGE_INTEGER{}, nullptr, FILE_BEGIN) != 0; }
    bool cut(std::size_t size) override {
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<LONGLONG>(size);
        return SetFilePointerEx(file_, at, nullptr, FILE_BEGIN) && SetEndOfFile(file_);
    }
    bool sync() override { return FlushFileBuffers(file_) != 0; }

private:
    HANDLE file_;
    std::wstring folder_;
    OVERLAPPED whole_{};
    bool locked_ = false;
};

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

// What a file is, whatever it is called: its volume and its index there.
// The long name and the 8.3 one, a link and its target, all give one key.
std::wstring IdentityOf(const BY_HANDLE_FILE_INFORMATION& about) {
    wchar_t key[64];
    swprintf(key, 64, L"%08lx-%08lx%08lx", about.dwVolumeSerialNumber, about.nFileIndexHigh, about.nFileIndexLow);
    return key;
}

// For a name nothing has yet: its folder's identity and the name, in upper
// case since names differing in case only are one. Empty when the folder
// cannot be opened.
std::wstring NewNameKey(const std::wstring& full) {
    const Handle folder(CreateFileW(LongPathForm(FolderOf(full)).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION about{};
    if (!folder || !GetFileInformationByHandle(folder.get(), &about)) return {};
    return IdentityOf(about) + L"\\" + Upper(full.substr(full.find_last_of(L"\\/") + 1));
}

// Whether the name still stands for the file `about` tells of.
bool StillNamed(const std::wstring& full, const BY_HANDLE_FILE_INFORMATION& about) {
    const Handle now(CreateFileW(LongPathForm(full).c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                 nullptr));
    BY_HANDLE_FILE_INFORMATION named{};
    return now && GetFileInformationByHandle(now.get(), &named) && IdentityOf(named) == IdentityOf(about);
}

// Saves of one file, from this program or another copy of it, take turns,
// waiting InPlaceLockWait() at most: two writing one file in place would
// otherwise queue on its lock without a bound.
class SaveTurn {
public:
    explicit SaveTurn(const std::wstring& key) {
        std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
        for (const wchar_t c : key) hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211ULL;
        wchar_t name[64];
        swprintf(name, 64, L"Local\\stereopair-save-%016llx", static_cast<unsigned long long>(hash));
        mutex_ = CreateMutexW(nullptr, FALSE, name);
        if (!mutex_) return;  // no turns to take: the file's own lock still orders writes in place
        const DWORD waited = WaitForSingleObject(mutex_, static_cast<DWORD>(InPlaceLockWait().count()));
        owned_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;  // an abandoned turn is taken over as it is
    }
    ~SaveTurn() {
        if (!mutex_) return;
        if (owned_) ReleaseMutex(mutex_);
        CloseHandle(mutex_);
    }
    SaveTurn(const SaveTurn&) = delete;
    SaveTurn& operator=(const SaveTurn&) = delete;

    bool taken() const { return !mutex_ || owned_; }

private:
    HANDLE mutex_ = nullptr;
    bool owned_ = false;
};

// The system judges the rights: one another program holds without sharing
// it, a folder, all fail here. A file that may be written but not deleted
// (another program keeps it from that, or its rights say so) can only be
// written in place; `deletable` says which.
Handle OpenExisting(const std::wstring& full, bool& deletable) {
    const auto open = [&](DWORD access) {
        return Handle(CreateFileW(LongPathForm(full).c_str(),
                                  access | GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    };
    Handle file = open(DELETE);
    deletable = static_cast<bool>(file);
    if (!file && (GetLastError() == ERROR_SHARING_VIOLATION || GetLastError() == ERROR_ACCESS_DENIED)) file = open(0);
    return file;
}

// A new name: made whole aside, then moved in, never over a file that took
// the name meanwhile.
SaveOutcome CreateNew(const std::string& fileName, const std::wstring& full, const Content& bytes,
                      const WriteSome& writeSome) {
    NewFile file;
    if (!file.make(FolderOf(full))) throw FileCreateError(fileName);
    file.write(bytes, writeSome);
    file.finish();
    if (file.moveOver(full, false)) return SaveOutcome::Done;
    if (GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS) return SaveOutcome::Retry;
    throw FileCreateError(fileName);
}

// A file of one name: a new file, made whole aside and given what the old
// one had, takes its place in one step. False, with nothing changed, when
// the new file cannot be all the old one was or cannot take its place (on
// Windows itself, while another program has the old file open).
bool Replace(const std::wstring& target, const OldFile& old, const Content& bytes,
             const WriteSome& writeSome) {
    if (!old.readable() || HasOtherStreams(target)) return false;
    NewFile file;
    if (!file.make(FolderOf(target))) return false;
    file.write(bytes, writeSome);
    if (!old.giveTo(file.handle())) return false;
    file.finish();
    return file.moveOver(target, true);
}

}  // namespace

SaveOutcome SaveOnce(const std::string& fileName, const Content& bytes, std::size_t heldBack,
                     const WriteSome& writeSome) {
    // A save would write nothing, or another file than the one named.
    if (DeviceNameWithMore(fileName) || EndsInDotOrSpace(fileName)) throw FileCreateError(fileName);
    const std::wstring full = FullPathName(fileName);
    if (full.empty()) throw FileCreateError(fileName);
    bool deletable = false;
    Handle file = OpenExisting(full, deletable);
    if (!file) {
        if (GetLastError() != ERROR_FILE_NOT_FOUND) throw FileCreateError(fileName);
        const std::wstring key = NewNameKey(full);
        if (key.empty()) throw FileCreateError(fileName);
        const SaveTurn turn(key);
        if (!turn.taken()) throw StreamWriteError();
        return CreateNew(fileName, full, bytes, writeSome);
    }
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        // A device or a pipe takes the bytes as they come.
        std::size_t written = 0;
        if (!WriteAll(ToHandle(file.get()), bytes, writeSome, written)) throw StreamWriteError();
        return SaveOutcome::Done;
    }
    BY_HANDLE_FILE_INFORMATION about{};
    if (!GetFileInformationByHandle(file.get(), &about)) throw FileCreateError(fileName);
    const SaveTurn turn(IdentityOf(about));
    if (!turn.taken()) throw StreamWriteError();
    // Looked at again within the turn: another save may have put a new file
    // under the name meanwhile, and that is the one to save.
    file.close();
    file = OpenExisting(full, deletable);
    if (!file) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return SaveOutcome::Retry;
        throw FileCreateError(fileName);
    }
    BY_HANDLE_FILE_INFORMATION now{};
    if (!GetFileInformationByHandle(file.get(), &now)) throw FileCreateError(fileName);
    if (IdentityOf(now) != IdentityOf(about)) return SaveOutcome::Retry;
    // The system refuses to open a read-only file for writing, but not
    // everywhere it runs (wine as root): the file says it is not to be changed.
    if (now.dwFileAttributes & FILE_ATTRIBUTE_READONLY) throw FileCreateError(fileName);
    const std::wstring target = FinalPath(file.get(), full);  // a link stays a link
    if (deletable && now.nNumberOfLinks == 1) {
        bool replaced;
        {
            file.close();  // an open handle of its own would keep the file from being replaced
            const OldFile old(target, now.dwFileAttributes);
            replaced = Replace(target, old, bytes, writeSome);
        }
        if (replaced) return SaveOutcome::Done;
        file = OpenExisting(full, deletable);
        if (!file) throw FileCreateError(fileName);
        BY_HANDLE_FILE_INFORMATION again{};
        if (!GetFileInformationByHandle(file.get(), &again) || IdentityOf(again) != IdentityOf(about))
            return SaveOutcome::Retry;
    }
    bool complete;
    {
        WindowsInPlaceFile inPlace(file.get(), FolderOf(target));
        complete = WriteInPlace(fileName, inPlace, bytes, heldBack, writeSome) && FlushFileBuffers(file.get());
    }
    // A save racing this one may have put its own file under the name
    // meanwhile, and then these bytes went nowhere.
    complete = complete && StillNamed(full, about);
    if (!file.close() || !complete) throw StreamWriteError();
    return SaveOutcome::Done;
}

}  // namespace stereopair
