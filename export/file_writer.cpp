#include "file_writer.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "export/in_place_lock.h"
#include "export/sigpipe_held.h"
#include "export/temporary_name.h"
#include "export/write_target.h"

namespace stereopair {

namespace {

std::atomic<long long> g_lockWaitMs{5000};

std::string CreateMessage(std::string_view fileName) {
    std::string message = "ファイル ";
    message.append(fileName);
    message.append(" を作成できません");
    return message;
}

// Writes every byte or says it could not; `written` is how far it got.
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

// Linking an unnamed file takes /proc (or, without it, the right to read any
// file, which root has). Asked each time: a forked child may have dropped
// root or lost /proc since.
bool CanLinkUnnamed() { return geteuid() == 0 || access("/proc/self/fd", X_OK) == 0; }

bool Link(int fd, int folder, const std::string& name) {
    if (geteuid() == 0 && linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// A file that is not yet at its place: unnamed until it is linked in, so
// that nothing is left behind whatever ends the process meanwhile; under a
// temporary name where the file system has no unnamed files.
struct NewFile {
    Descriptor fd;
    std::unique_ptr<TemporaryName> named;  // null while unnamed
};

bool MakeNewFile(int folder, mode_t mode, NewFile& file) {
    if (CanLinkUnnamed()) {
        file.fd = Descriptor(openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (file.fd) return true;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto name = std::make_unique<TemporaryName>(folder);
        file.fd = Descriptor(openat(folder, name->name().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (file.fd) {
            file.named = std::move(name);
            return true;
        }
        const int error = errno;
        name->release();  // whatever has that name is not ours
        if (error != EEXIST) {
            errno = error;
            return false;
        }
    }
    return false;
}

// Gives an unnamed file a temporary name, from which it can be renamed over another file.
bool NameIt(NewFile& file, int folder) {
    for (int attempt = 0; !file.named && attempt < 100; ++attempt) {
        auto name = std::make_unique<TemporaryName>(folder);
        if (Link(file.fd.get(), folder, name->name())) {
            file.named = std::move(name);
            return true;
        }
        const int error = errno;
        name->release();
        if (error != EEXIST) return false;
    }
    return static_cast<bool>(file.named);
}

// So that a new or renamed entry outlives a crash of the machine, not only of the process.
void SyncFolder(int folder) {
    const Descriptor readable(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (readable) fsync(readable.get());
}

// A folder where entries can be added but not removed or renamed (chattr +a).
bool AppendOnly(int folder) {
    struct statx about {};
    if (statx(folder, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &about) != 0) return false;
    return (about.stx_attributes_mask & STATX_ATTR_APPEND) && (about.stx_attributes & STATX_ATTR_APPEND);
}

// Extended attributes, the access ACL among them (system.posix_acl_access).
using Attributes = std::vector<std::pair<std::string, std::vector<char>>>;

std::optional<std::vector<std::string>> AttributeNames(int fd) {
    for (;;) {
        const ssize_t size = flistxattr(fd, nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP) return std::vector<std::string>{};
            return std::nullopt;
        }
        std::vector<char> list(static_cast<std::size_t>(size));
        const ssize_t got = size == 0 ? 0 : flistxattr(fd, list.data(), list.size());
        if (got < 0 && errno == ERANGE) continue;  // grew meanwhile
        if (got < 0) return std::nullopt;
        std::vector<std::string> names;
        for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
            names.emplace_back(list.data() + at);
            at += names.back().size() + 1;
        }
        return names;
    }
}

bool ReadAttributes(int fd, Attributes& attributes) {
    const auto names = AttributeNames(fd);
    if (!names) return false;
    for (const std::string& name : *names) {
        for (;;) {
            const ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
            if (size < 0) return false;
            std::vector<char> value(static_cast<std::size_t>(size));
            const ssize_t got = size == 0 ? 0 : fgetxattr(fd, name.c_str(), value.data(), value.size());
            if (got < 0 && errno == ERANGE) continue;
            if (got < 0) return false;
            value.resize(static_cast<std::size_t>(got));
            attributes.emplace_back(name, std::move(value));
            break;
        }
    }
    return true;
}

// The new file becomes what the old one was to everyone but its content:
// owner and group first (a change of owner clears the set-id bits), the mode
// once every byte is written (a write by anyone but root clears them too),
// then exactly the old file's extended attributes and ACL, which the mode
// alone would lose.
bool TakeOwner(int fd, const struct stat& old) {
    struct stat made {};
    if (fstat(fd, &made) != 0) return false;
    return (made.st_uid == old.st_uid && made.st_gid == old.st_gid) || fchown(fd, old.st_uid, old.st_gid) == 0;
}

// Inode flags (chattr) that say how to keep a file rather than what it holds,
// and that its owner may set: no dump, no access time, synchronous, secure or
// undeletable, compressed, no tail merging, no copy on write.
constexpr int kKeptFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL | FS_NOATIME_FL |
                           FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_NOCOW_FL | FS_NOCOMP_FL;

// Given before the first byte, as compression and copy on write need. False
// when the new file cannot take them.
bool TakeFlags(int fd, int oldFd) {
    int old = 0, made = 0;
    if (ioctl(oldFd, FS_IOC_GETFLAGS, &old) != 0) return true;  // a file system without them
    if (ioctl(fd, FS_IOC_GETFLAGS, &made) != 0) return (old & kKeptFlags) == 0;
    int wanted = (made & ~kKeptFlags) | (old & kKeptFlags);
    if (wanted == made) return true;
    if (ioctl(fd, FS_IOC_SETFLAGS, &wanted) != 0) return false;
    return ioctl(fd, FS_IOC_GETFLAGS, &made) == 0 && (made & kKeptFlags) == (old & kKeptFlags);
}

bool TakeModeAndAttributes(int fd, const struct stat& old, const Attributes& attributes) {
    if (fchmod(fd, old.st_mode & 07777) != 0) return false;
    const auto own = AttributeNames(fd);  // a folder's default ACL, say
    if (!own) return false;
    for (const std::string& name : *own) {
        const bool kept = std::any_of(attributes.begin(), attributes.end(), [&](const auto& a) { return a.first == name; });
        if (!kept && fremovexattr(fd, name.c_str()) != 0) return false;
    }
    for (const auto& [name, value] : attributes)
        if (fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return false;
    return true;
}

bool WriteAndSync(int fd, std::span<const std::uint8_t> bytes, const WriteSome& writeSome) {
    std::size_t written = 0;
    return WriteAll(fd, bytes, writeSome, written) && fsync(fd) == 0;
}

// A new file under a name nothing has: made whole aside, then linked in.
// False when something took the name meanwhile.
bool CreateNew(const std::string& fileName, const WriteTarget& target, std::span<const std::uint8_t> bytes,
               const WriteSome& writeSome) {
    const int folder = target.folder.get();
    NewFile file;
    if (!MakeNewFile(folder, 0666, file)) throw FileCreateError(fileName);
    if (!WriteAndSync(file.fd.get(), bytes, writeSome)) throw StreamWriteError();
    if (!file.named) {
        if (!Link(file.fd.get(), folder, target.name)) {
            if (errno == EEXIST) return false;
            throw FileCreateError(fileName);
        }
    } else {
        if (!file.fd.close()) throw StreamWriteError();
        int renamed = renameat2(folder, file.named->name().c_str(), folder, target.name.c_str(), RENAME_NOREPLACE);
        if (renamed != 0 && errno == EEXIST) return false;
        if (renamed != 0 && (errno == EINVAL || errno == ENOSYS))
            renamed = renameat(folder, file.named->name().c_str(), folder, target.name.c_str());
        if (renamed != 0) throw FileCreateError(fileName);
        file.named->release();
    }
    SyncFolder(folder);
    return true;
}

// Replaces a regular file of one name by a new file made whole aside. False,
// with nothing changed, when the new file cannot be all that the old one was
// or cannot take its place: the old file is then written in place.
bool Replace(const std::string& fileName, const WriteTarget& target, int oldFd, const struct stat& old,
             std::span<const std::uint8_t> bytes, const WriteSome& writeSome) {
    const int folder = target.folder.get();
    if (AppendOnly(folder)) return false;  // a temporary name could never be removed again
    Attributes attributes;
    if (!ReadAttributes(oldFd, attributes)) return false;
    NewFile file;
    if (!MakeNewFile(folder, 0600, file) || !TakeOwner(file.fd.get(), old) || !TakeFlags(file.fd.get(), oldFd))
        return false;
    std::size_t written = 0;
    if (!WriteAll(file.fd.get(), bytes, writeSome, written)) throw StreamWriteError();
    if (!TakeModeAndAttributes(file.fd.get(), old, attributes)) return false;
    if (fsync(file.fd.get()) != 0) throw StreamWriteError();
    if (!NameIt(file, folder)) return false;
    // From here until the rename the file has a temporary name: nothing else happens in between.
    if (renameat(folder, file.named->name().c_str(), folder, target.name.c_str()) != 0) {
        if (errno == EBUSY) return false;  // a file mounted over the name: only its content can change
        throw FileCreateError(fileName);
    }
    file.named->release();
    SyncFolder(folder);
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

// The set-id bits of a file of one's own, which the kernel clears when
// anyone but root writes it, are given back.
void KeepSetIdBits(int fd, const struct stat& before) {
    if (!(before.st_mode & (S_ISUID | S_ISGID))) return;
    struct stat now {};
    if (fstat(fd, &now) == 0 && (now.st_mode & 07777) != (before.st_mode & 07777) && now.st_uid == geteuid())
        fchmod(fd, before.st_mode & 07777);
}

// Whether the name still stands for the file written: a save racing this one
// may have renamed its own file over it, and then these bytes went nowhere.
bool StillNamed(const WriteTarget& target, int fd) {
    struct stat entry {}, written {};
    return fstatat(target.folder.get(), target.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
           fstat(fd, &written) == 0 && entry.st_dev == written.st_dev && entry.st_ino == written.st_ino;
}

// Two saves writing one file in place take turns rather than mix their
// bytes; a lock held by anyone else (a reader with flock -s, say) is waited
// for a bounded time only.
bool Lock(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + InPlaceLockWait();
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return true;  // a file system without locks
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A picture written in place starts as no picture: its header is written as
// zeros first and for real only once every other byte is on disk, so a save
// cut short (killed, a full disk, a crash) never leaves a file that reads as
// a whole picture while it mixes two.
constexpr std::size_t kHeldBack = 54;  // a BMP header

void WriteInPlace(const std::string& fileName, const WriteTarget& target, Descriptor& fd, const struct stat& file,
                  std::span<const std::uint8_t> bytes, const WriteSome& writeSome) {
    const bool regular = S_ISREG(file.st_mode);
    if (regular && !Lock(fd.get())) throw StreamWriteError();
    if (regular && !Reserve(fd.get(), file, bytes.size())) {
        // A reservation that ran out of room may have taken some: cutting the
        // file to its own size gives that back and changes none of its bytes.
        [[maybe_unused]] const int released = ftruncate(fd.get(), file.st_size);
        throw FileCreateError(fileName);
    }
    // Opened without waiting; the writes wait, so a pipe's reader takes the bytes at its own pace.
    const int flags = fcntl(fd.get(), F_GETFL);
    if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) throw FileCreateError(fileName);

    const std::size_t held = regular ? std::min(bytes.size(), kHeldBack) : 0;
    std::vector<std::uint8_t> first;
    if (held > 0) {
        first.assign(bytes.begin(), bytes.end());
        std::fill_n(first.begin(), held, 0);
    }
    std::size_t written = 0;
    bool complete;
    {
        SigpipeHeld noSigpipe;
        complete = WriteAll(fd.get(), first.empty() ? bytes : std::span<const std::uint8_t>(first), writeSome, written);
    }
    if (regular) {
        // Cut what is left of the old content after the new bytes, however many there are.
        complete = ftruncate(fd.get(), static_cast<off_t>(written)) == 0 && complete;
        if (complete && held > 0) {
            std::size_t header = 0;
            complete = fsync(fd.get()) == 0 && lseek(fd.get(), 0, SEEK_SET) == 0 &&
                       WriteAll(fd.get(), bytes.first(held), writeSome, header);
        }
        KeepSetIdBits(fd.get(), file);
    }
    if ((regular || S_ISBLK(file.st_mode)) && fsync(fd.get()) != 0) complete = false;
    if (regular && complete && !target.throughDescriptor && !StillNamed(target, fd.get())) complete = false;
    if (!fd.close() || !complete) throw StreamWriteError();
}

}  // namespace

FileCreateError::FileCreateError(std::string_view fileName)
    : ActionError(ErrorKind::CannotCreate, CreateMessage(fileName)) {}

StreamWriteError::StreamWriteError() : ActionError(ErrorKind::WriteError, "ストリームへの書き込みエラー") {}

std::chrono::milliseconds InPlaceLockWait() { return std::chrono::milliseconds(g_lockWaitMs.load()); }

void SetInPlaceLockWait(std::chrono::milliseconds wait) { g_lockWaitMs.store(wait.count()); }

void WriteFileReplacing(const std::string& fileName, std::span<const std::uint8_t> bytes, const WriteSome& writeSome) {
    // The system would take the name only up to a NUL (a script line can hold
    // one) and write another file than the one named.
    if (fileName.find('\0') != std::string::npos) throw FileCreateError(fileName);
    // Another save may change the entry between the walk and the open; each
    // such change sends this back to the walk, a few times at most.
    for (int attempt = 0; attempt < 8; ++attempt) {
        WriteTarget target;
        if (!ResolveWriteTarget(fileName, target)) throw FileCreateError(fileName);
        if (target.throughDescriptor) {
            // Whatever the descriptor holds, written as it is: there is no entry to replace.
            Descriptor fd(openat(target.folder.get(), target.name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            struct stat file {};
            if (!fd || fstat(fd.get(), &file) != 0) throw FileCreateError(fileName);
            WriteInPlace(fileName, target, fd, file, bytes, writeSome);
            return;
        }
        struct stat entry {};
        if (fstatat(target.folder.get(), target.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
            PlantedInSharedFolder(target.folder.get(), entry))
            throw FileCreateError(fileName);
        // The kernel judges the rights; without waiting, so a pipe nobody reads fails instead of hanging.
        Descriptor fd(openat(target.folder.get(), target.name.c_str(),
                             O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
        if (!fd) {
            if (errno == ENOENT) {
                if (CreateNew(fileName, target, bytes, writeSome)) return;
                continue;
            }
            if (errno == ELOOP) continue;  // a link took the name's place
            throw FileCreateError(fileName);
        }
        struct stat file {};
        if (fstat(fd.get(), &file) != 0) throw FileCreateError(fileName);
        // Checked again on what was opened: the entry may have changed meanwhile.
        if (PlantedInSharedFolder(target.folder.get(), file)) throw FileCreateError(fileName);
        if (S_ISREG(file.st_mode)) {
            if (file.st_nlink == 0) continue;  // renamed away meanwhile
            if (file.st_nlink == 1 && Replace(fileName, target, fd.get(), file, bytes, writeSome)) return;
        }
        WriteInPlace(fileName, target, fd, file, bytes, writeSome);
        return;
    }
    throw FileCreateError(fileName);
}

}  // namespace stereopair
