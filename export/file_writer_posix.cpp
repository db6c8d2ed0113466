// The writer on Linux and the other POSIX systems: the platform's calls
// under the shared skeleton of file_writer.cpp.
#include "export/file_writer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "export/descriptor.h"
#include "export/file_metadata.h"
#include "export/save_steps.h"
#include "export/sigpipe_held.h"
#include "export/temporary_file.h"
#include "export/write_target.h"

namespace stereopair {

namespace {

// What became of a try to put the bytes under the name.
enum class Outcome {
    Done,     // the file holds the bytes
    Retry,    // another save changed the entry meanwhile: walk the path again
    InPlace,  // the file cannot be replaced as it is: write it in place
};

SystemWrite ToDescriptor(int fd) {
    return [fd](std::span<const std::uint8_t> bytes) { return static_cast<long>(::write(fd, bytes.data(), bytes.size())); };
}

bool WriteAndSync(int fd, const Content& bytes, const WriteSome& writeSome) {
    std::size_t written = 0;
    return WriteAll(ToDescriptor(fd), bytes, writeSome, written) && fsync(fd) == 0;
}

// So that a new or renamed entry outlives a crash of the machine, not only of the process.
void SyncFolder(int folder) {
    const Descriptor readable(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (readable) fsync(readable.get());
}

// A new file under a name nothing has: made whole aside, then linked in.
// Retry when something took the name meanwhile.
Outcome CreateNew(const std::string& fileName, const WriteTarget& target, const Content& bytes,
                  const WriteSome& writeSome) {
    TemporaryFile file;
    if (!file.create(target.folder.get(), 0666)) throw FileCreateError(fileName);
    if (!WriteAndSync(file.fd(), bytes, writeSome)) throw StreamWriteError();
    // A named file is closed first, so a late write error is seen before it takes the name.
    if (file.named() && !file.close()) throw StreamWriteError();
    if (!file.linkAs(target.name)) {
        if (errno == EEXIST) return Outcome::Retry;
        throw FileCreateError(fileName);
    }
    SyncFolder(target.folder.get());
    return Outcome::Done;
}

// Replaces a regular file of one name by a new file made whole aside. InPlace,
// with nothing changed, when the new file cannot be all that the old one was
// or cannot take its place.
Outcome Replace(const std::string& fileName, const WriteTarget& target, int oldFd, const struct stat& old,
                const Content& bytes, const WriteSome& writeSome) {
    const int folder = target.folder.get();
    if (AppendOnlyFolder(folder)) return Outcome::InPlace;  // a temporary name could never be removed again
    FileMetadata metadata;
    if (!metadata.read(oldFd, old)) return Outcome::InPlace;
    TemporaryFile file;
    if (!file.create(folder, 0600) || !metadata.giveOwner(file.fd()) || !metadata.giveFlags(file.fd()))
        return Outcome::InPlace;
    std::size_t written = 0;
    if (!WriteAll(ToDescriptor(file.fd()), bytes, writeSome, written)) throw StreamWriteError();
    if (!metadata.giveModeAndAttributes(file.fd())) return Outcome::InPlace;
    if (fsync(file.fd()) != 0) throw StreamWriteError();
    if (!file.takeTemporaryName()) return Outcome::InPlace;
    // From here until the rename the file has a temporary name: nothing else happens in between.
    if (!file.replace(target.name)) {
        if (errno == EBUSY) return Outcome::InPlace;  // a file mounted over the name: only its content can change
        throw FileCreateError(fileName);
    }
    SyncFolder(folder);
    return Outcome::Done;
}

// Room for `size` bytes in the file, taken before any of its bytes changes.
bool Reserve(int fd, const struct stat& file, std::size_t size) {
    if (size == 0) return true;
#if STEREOPAIR_HAVE_FALLOCATE
    int result;
    do result = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
    while (result != 0 && errno == EINTR);
    if (result == 0) return true;
    if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return false;
#endif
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

// Whether the name still stands for the file written: a save racing this one
// may have renamed its own file over it, and then these bytes went nowhere.
bool StillNamed(const WriteTarget& target, int fd) {
    struct stat entry {}, written {};
    return fstatat(target.folder.get(), target.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
           fstat(fd, &written) == 0 && entry.st_dev == written.st_dev && entry.st_ino == written.st_ino;
}

// A regular file as the shared steps of a save in place change it.
class PosixInPlaceFile final : public InPlaceFile {
public:
    PosixInPlaceFile(int fd, const struct stat& before) : fd_(fd), before_(before) {}

    // Two saves writing one file in place take turns rather than mix their
    // bytes; a lock held by anyone else (a reader with flock -s, say) too.
    Lock tryLock() override {
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return Lock::Taken;
        return errno == EWOULDBLOCK || errno == EINTR ? Lock::HeldByAnother : Lock::Unsupported;
    }
    bool reserve(std::size_t size) override {
        if (Reserve(fd_, before_, size)) return true;
        // A reservation that ran out of room may have taken some: cutting the
        // file to its own size gives that back and changes none of its bytes.
        [[maybe_unused]] const int released = ftruncate(fd_, before_.st_size);
        return false;
    }
    long write(std::span<const std::uint8_t> bytes) override {
        return static_cast<long>(::write(fd_, bytes.data(), bytes.size()));
    }
    bool rewind() override { return lseek(fd_, 0, SEEK_SET) == 0; }
    bool cut(std::size_t size) override { return ftruncate(fd_, static_cast<off_t>(size)) == 0; }
    bool sync() override { return fsync(fd_) == 0; }

private:
    int fd_;
    const struct stat& before_;
};

void WriteAsItIs(const std::string& fileName, const WriteTarget& target, Descriptor& fd, const struct stat& file,
                 const Content& bytes, std::size_t heldBack, const WriteSome& writeSome) {
    // Opened without waiting; the writes wait, so a pipe's reader takes the bytes at its own pace.
    const int flags = fcntl(fd.get(), F_GETFL);
    if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) throw FileCreateError(fileName);
    bool complete;
    if (S_ISREG(file.st_mode)) {
        PosixInPlaceFile inPlace(fd.get(), file);
        complete = WriteInPlace(fileName, inPlace, bytes, heldBack, writeSome);
        KeepSetIdBits(fd.get(), file);
    } else {
        SigpipeHeld noSigpipe;
        std::size_t written = 0;
        complete = WriteAll(ToDescriptor(fd.get()), bytes, writeSome, written);
    }
    if ((S_ISREG(file.st_mode) || S_ISBLK(file.st_mode)) && fsync(fd.get()) != 0) complete = false;
    if (S_ISREG(file.st_mode) && complete && !target.throughDescriptor && !StillNamed(target, fd.get()))
        complete = false;
    if (!fd.close() || !complete) throw StreamWriteError();
}

// One try at the name as the walk found it.
Outcome Save(const std::string& fileName, const WriteTarget& target, const Content& bytes,
             std::size_t heldBack, const WriteSome& writeSome) {
    if (target.throughDescriptor) {
        // Whatever the descriptor holds, written as it is: there is no entry to replace.
        Descriptor fd(openat(target.folder.get(), target.name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat file {};
        if (!fd || fstat(fd.get(), &file) != 0) throw FileCreateError(fileName);
        WriteAsItIs(fileName, target, fd, file, bytes, heldBack, writeSome);
        return Outcome::Done;
    }
    struct stat entry {};
    if (fstatat(target.folder.get(), target.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
        PlantedInSharedFolder(target.folder.get(), entry))
        throw FileCreateError(fileName);
    // The kernel judges the rights; without waiting, so a pipe nobody reads fails instead of hanging.
    Descriptor fd(openat(target.folder.get(), target.name.c_str(),
                         O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) {
        if (errno == ENOENT) return CreateNew(fileName, target, bytes, writeSome);
        if (errno == ELOOP) return Outcome::Retry;  // a link took the name's place
        throw FileCreateError(fileName);
    }
    struct stat file {};
    if (fstat(fd.get(), &file) != 0) throw FileCreateError(fileName);
    // Checked again on what was opened: the entry may have changed meanwhile.
    if (PlantedInSharedFolder(target.folder.get(), file)) throw FileCreateError(fileName);
    if (S_ISREG(file.st_mode)) {
        if (file.st_nlink == 0) return Outcome::Retry;  // renamed away meanwhile
        if (file.st_nlink == 1 && Replace(fileName, target, fd.get(), file, bytes, writeSome) == Outcome::Done)
            return Outcome::Done;
    }
    WriteAsItIs(fileName, target, fd, file, bytes, heldBack, writeSome);
    return Outcome::Done;
}

}  // namespace

SaveOutcome SaveOnce(const std::string& fileName, const Content& bytes, std::size_t heldBack,
                     const WriteSome& writeSome) {
    WriteTarget target;
    if (!ResolveWriteTarget(fileName, target)) throw FileCreateError(fileName);
    return Save(fileName, target, bytes, heldBack, writeSome) == Outcome::Done ? SaveOutcome::Done
                                                                               : SaveOutcome::Retry;
}

}  // namespace stereopair
