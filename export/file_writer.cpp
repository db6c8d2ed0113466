#include "file_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>

namespace stereopair {

namespace {

std::string CreateMessage(std::string_view fileName) {
    std::string message = "ファイル ";
    message.append(fileName);
    message.append(" を作成できません");
    return message;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    bool close() {
        if (fd_ < 0) return true;
        const bool closed = ::close(fd_) == 0;
        fd_ = -1;
        return closed;
    }

private:
    int fd_;
};

// In a folder anyone may write but only owners may clean up (/tmp), a link is
// followed only when it is ours or the folder owner's, the kernel's rule under
// fs.protected_symlinks, kept whatever that setting: nobody else can make a
// save create a file of their choosing.
bool MayFollow(const struct stat& link, const std::string& folder) {
    struct stat shared {};
    if (stat(folder.c_str(), &shared) != 0) return false;
    if (!(shared.st_mode & S_ISVTX) || !(shared.st_mode & S_IWOTH)) return true;
    return link.st_uid == geteuid() || link.st_uid == shared.st_uid;
}

// Where a chain of symbolic links ends, existing or not; the name itself when it is no link.
std::optional<std::string> LinkEnd(std::string name) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link {};
        if (lstat(name.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return name;
        const std::string folder = FolderOf(name);
        if (!MayFollow(link, folder)) return std::nullopt;
        char to[PATH_MAX];
        const ssize_t length = readlink(name.c_str(), to, sizeof to);
        if (length <= 0 || static_cast<std::size_t>(length) == sizeof to) return std::nullopt;
        // Relative to the link's own folder, which the kernel resolves as it stands.
        name = to[0] == '/' ? std::string(to, static_cast<std::size_t>(length))
                            : folder + "/" + std::string(to, static_cast<std::size_t>(length));
    }
    return std::nullopt;
}

// A new file in `folder`, readable by its owner only until it gets its final mode.
int OpenTemporary(const std::string& folder, mode_t mode, std::string& temporaryName) {
    const std::string prefix = folder + "/.stereopair-" + std::to_string(getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        static unsigned counter = 0;
        temporaryName = prefix + std::to_string(counter++) + ".tmp";
        const int fd = open(temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Gives the new file the old one's owner, group and mode; false when this process may not.
bool TakeOver(int fd, const struct stat& old) {
    struct stat made {};
    if (fstat(fd, &made) != 0) return false;
    // Changing the owner clears the set-id bits, so the mode comes after it.
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    return fchmod(fd, old.st_mode & 07777) == 0;
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes, const WriteSome& writeSome, std::size_t& written) {
    written = 0;
    while (written < bytes.size()) {
        const auto rest = bytes.subspan(written);
        const long count = writeSome ? writeSome(fd, rest.data(), rest.size())
                                     : static_cast<long>(::write(fd, rest.data(), rest.size()));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        written += static_cast<std::size_t>(count);
    }
    return true;
}

// Writes the bytes to a temporary file beside `place` and renames it over
// `place`. False, with nothing left behind, when no such file can be made (or,
// for an existing file, be given its owner); throws once the writing failed.
bool ReplaceEntry(const std::string& fileName, const std::string& place, const struct stat* old,
                  std::span<const std::uint8_t> bytes, const WriteSome& writeSome) {
    std::string temporaryName;
    Descriptor fd(OpenTemporary(FolderOf(place), old ? 0600 : 0666, temporaryName));
    if (!fd) return false;
    if (old && !TakeOver(fd.get(), *old)) {
        unlink(temporaryName.c_str());
        return false;
    }
    std::size_t written = 0;
    const bool complete = WriteAll(fd.get(), bytes, writeSome, written) && fsync(fd.get()) == 0;
    if (!fd.close() || !complete) {
        unlink(temporaryName.c_str());
        throw StreamWriteError();
    }
    if (rename(temporaryName.c_str(), place.c_str()) != 0) {
        unlink(temporaryName.c_str());
        throw FileCreateError(fileName);
    }
    return true;
}

// Room for `size` bytes in the file, taken before any of its bytes changes.
bool Reserve(int fd, const struct stat& file, std::size_t size) {
    if (size == 0) return true;
    int result;
    do result = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
    while (result != 0 && errno == EINTR);
    if (result == 0) return true;
    if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return false;

    // The file system reserves nothing ahead: count its free blocks instead,
    // with a margin for the blocks it needs to keep track of the new ones.
    struct statvfs disk {};
    if (fstatvfs(fd, &disk) != 0 || disk.f_blocks == 0) return true;  // no size to count against
    const unsigned long long held = static_cast<unsigned long long>(file.st_blocks) * 512;
    if (held >= size) return true;
    unsigned long long needed = size - held;
    needed += needed / 64 + 4ULL * disk.f_frsize;
    return static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize >= needed;
}

// A pipe whose reader has gone would end the program with SIGPIPE; held back
// while writing, the write fails with EPIPE instead and the signal is dropped.
class SigpipeHeld {
public:
    SigpipeHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~SigpipeHeld() {
        sigset_t pending;
        if (!wasPending_ && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{};
            sigtimedwait(&pipe_, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

private:
    sigset_t pipe_;
    sigset_t before_;
    bool wasPending_ = false;
};

void WriteInPlace(const std::string& fileName, Descriptor& fd, const struct stat& file,
                  std::span<const std::uint8_t> bytes, const WriteSome& writeSome) {
    const bool regular = S_ISREG(file.st_mode);
    if (regular && !Reserve(fd.get(), file, bytes.size())) throw FileCreateError(fileName);
    // Opened without waiting; the writes wait, so a pipe's reader takes the bytes at its own pace.
    const int flags = fcntl(fd.get(), F_GETFL);
    if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) throw FileCreateError(fileName);

    std::size_t written = 0;
    bool complete;
    {
        SigpipeHeld held;
        complete = WriteAll(fd.get(), bytes, writeSome, written);
    }
    // Cut what is left of the old content after the new bytes, however many there are.
    if (regular) complete = ftruncate(fd.get(), static_cast<off_t>(written)) == 0 && complete;
    if ((regular || S_ISBLK(file.st_mode)) && fsync(fd.get()) != 0) complete = false;
    if (!fd.close() || !complete) throw StreamWriteError();
}

}  // namespace

FileCreateError::FileCreateError(std::string_view fileName) : ActionError(CreateMessage(fileName)) {}

StreamWriteError::StreamWriteError() : ActionError("ストリームへの書き込みエラー") {}

void WriteFileReplacing(const std::string& fileName, std::span<const std::uint8_t> bytes, const WriteSome& writeSome) {
    // The system would take the name only up to a NUL (a script line can hold
    // one) and write another file than the one named.
    if (fileName.find('\0') != std::string::npos) throw FileCreateError(fileName);
    // Opening the name itself lets the kernel follow the links and judge the
    // rights; without waiting, so a pipe nobody reads fails instead of hanging.
    Descriptor fd(open(fileName.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        if (errno != ENOENT) throw FileCreateError(fileName);
        const auto place = LinkEnd(fileName);
        if (!place || !ReplaceEntry(fileName, *place, nullptr, bytes, writeSome)) throw FileCreateError(fileName);
        return;
    }
    struct stat file {};
    if (fstat(fd.get(), &file) != 0) throw FileCreateError(fileName);
    if (S_ISREG(file.st_mode) && file.st_nlink == 1) {
        // Replaced whole only if the entry the links end at is still the file opened.
        const auto place = LinkEnd(fileName);
        struct stat entry {};
        if (place && lstat(place->c_str(), &entry) == 0 && entry.st_dev == file.st_dev &&
            entry.st_ino == file.st_ino && ReplaceEntry(fileName, *place, &file, bytes, writeSome))
            return;
    }
    WriteInPlace(fileName, fd, file, bytes, writeSome);
}

}  // namespace stereopair
