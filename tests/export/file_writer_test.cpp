#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <signal.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <tuple>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bmp/bmp_encoder.h"
#include "export/file_writer.h"
#include "export/in_place_lock.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "support/unprivileged.h"
#include "support/writer_needs.h"

namespace stereopair {
namespace {

namespace fs = std::filesystem;

using testing::FileContent;
using testing::Missing;
using testing::Need;

// Runs a program and waits for it; true when it ends with 0.
bool Run(const std::vector<std::string>& command) { return testing::RunProcess(command).status == 0; }

enum class Disk {
    Ordinary,  // the temporary folder's own
    Tmpfs,     // 1 MB, reserves room ahead
    Ext2,      // 1 MB on a loop device, reserves nothing ahead
    Ext4,      // 1 MB on a loop device, may reserve part of what is asked and then fail
    Ramfs,     // no size at all
};

// Mounts are made in a mount namespace of this process's own: they never
// show outside it, and go with it even if it crashes.
bool OwnMountNamespace(std::string& why) {
    static const int error =
        unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 ? 0 : errno;
    if (error != 0) why = std::string("no mount namespace of its own: ") + std::strerror(error);
    return error == 0;
}

// Why a child could not have a mount namespace of its own, or "": asked in
// a child of its own, so that this process keeps the one it has.
std::string NoMountNamespaceForAChild() {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return std::string("no pipe: ") + std::strerror(errno);
    const pid_t child = fork();
    if (child == 0) {
        const int error = unshare(CLONE_NEWNS) == 0 ? 0 : errno;
        (void)!write(pipeEnds[1], &error, sizeof error);
        _exit(0);
    }
    close(pipeEnds[1]);
    int error = -1;
    const bool told = child > 0 && read(pipeEnds[0], &error, sizeof error) == sizeof error;
    close(pipeEnds[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    if (!told) return "cannot ask a child for a mount namespace";
    return error == 0 ? std::string() : std::string("no mount namespace of its own: ") + std::strerror(error);
}

// A small file system mounted on a folder for as long as it lives.
class MountedDisk {
public:
    MountedDisk(const fs::path& at, Disk disk, const fs::path& image) : at_(at) {
        if (!OwnMountNamespace(why_)) return;
        switch (disk) {
            case Disk::Ordinary:
                break;
            case Disk::Tmpfs:
                mounted_ = mount("tmpfs", at.c_str(), "tmpfs", 0, "size=1m") == 0;
                break;
            case Disk::Ramfs:
                mounted_ = mount("ramfs", at.c_str(), "ramfs", 0, nullptr) == 0;
                break;
            case Disk::Ext2:
            case Disk::Ext4: {
                std::ofstream made(image);
                made.close();
                fs::resize_file(image, 1 << 20);
                const std::string mkfs = disk == Disk::Ext2 ? "mkfs.ext2" : "mkfs.ext4";
                // No journal: it would not fit.
                mounted_ = Run({mkfs, "-q", "-F", "-m", "0", "-b", "1024", "-N", "16", "-O", "^has_journal", image}) &&
                           Run({"mount", "-o", "loop", image, at});
                if (!mounted_) why_ = mkfs + " or mount -o loop failed for " + at.string();
                return;
            }
        }
        if (!mounted_) why_ = "cannot mount on " + at.string() + ": " + std::strerror(errno);
    }
    ~MountedDisk() {
        if (mounted_ && umount2(at_.c_str(), 0) != 0) umount2(at_.c_str(), MNT_DETACH);
    }
    MountedDisk(const MountedDisk&) = delete;
    MountedDisk& operator=(const MountedDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

private:
    fs::path at_;
    bool mounted_ = false;
    std::string why_;
};

// Fills the disk a folder is on until about `room` bytes are left.
void Fill(const fs::path& folder, unsigned long long room) {
    struct statvfs disk {};
    ASSERT_EQ(statvfs(folder.c_str(), &disk), 0);
    const unsigned long long free = static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize;
    const std::vector<char> zeros(free > room ? free - room : 0);
    std::ofstream(folder / "filler", std::ios::binary).write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
}

// Reads `size` bytes from a pipe, giving up after ten seconds without any.
std::vector<std::uint8_t> ReadPipe(int fd, std::size_t size) {
    std::vector<std::uint8_t> got(size);
    std::size_t have = 0;
    pollfd ready{fd, POLLIN, 0};
    while (have < size && poll(&ready, 1, 10000) > 0) {
        const ssize_t count = read(fd, got.data() + have, size - have);
        if (count <= 0) break;
        have += static_cast<std::size_t>(count);
    }
    got.resize(have);
    return got;
}

// Every extended attribute of a file (not following a link), the ACL among them.
std::map<std::string, std::string> AttributesOf(const fs::path& path) {
    std::map<std::string, std::string> attributes;
    std::vector<char> names(65536);
    const ssize_t length = llistxattr(path.c_str(), names.data(), names.size());
    for (ssize_t at = 0; at < length;) {
        const std::string name(names.data() + at);
        at += static_cast<ssize_t>(name.size()) + 1;
        std::vector<char> value(65536);
        const ssize_t size = lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        attributes[name] = size < 0 ? "(unreadable)" : std::string(value.data(), static_cast<std::size_t>(size));
    }
    return attributes;
}

void SetAttribute(const fs::path& path, const std::string& name, const std::string& value) {
    EXPECT_EQ(setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0), 0) << name << " on " << path;
}

// A POSIX ACL as the kernel stores it: a version, then (tag, permissions, id) entries.
std::string Acl(std::initializer_list<std::tuple<std::uint16_t, std::uint16_t, std::uint32_t>> entries) {
    std::string blob;
    const auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) blob.push_back(static_cast<char>(v >> (8 * i)));
    };
    put(2, 4);
    for (const auto& [tag, permissions, id] : entries) {
        put(tag, 2);
        put(permissions, 2);
        put(id, 4);
    }
    return blob;
}
constexpr std::uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20;
constexpr std::uint32_t kNoId = 0xFFFFFFFFu;

// chattr +a / -a: entries may be added to the folder, never removed or renamed.
void SetAppendOnly(const fs::path& folder, bool on) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    EXPECT_EQ(ioctl(fd, FS_IOC_GETFLAGS, &flags), 0) << folder;
    flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
    EXPECT_EQ(ioctl(fd, FS_IOC_SETFLAGS, &flags), 0) << folder;
    close(fd);
}

// chattr: the inode flags of a file, and some more of them set.
int FlagsOf(const fs::path& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = -1;
    EXPECT_EQ(ioctl(fd, FS_IOC_GETFLAGS, &flags), 0) << path;
    close(fd);
    return flags;
}

void SetFlags(const fs::path& path, int more) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    EXPECT_EQ(ioctl(fd, FS_IOC_GETFLAGS, &flags), 0) << path;
    flags |= more;
    EXPECT_EQ(ioctl(fd, FS_IOC_SETFLAGS, &flags), 0) << path;
    close(fd);
}

// Another process, the unprivileged account under root, that holds a shared
// flock on a file (as `flock -s FILE sleep N` does) for `milliseconds`, or
// until it is killed when that is -1. Returns once the lock is held.
pid_t HoldSharedLock(const fs::path& path, int milliseconds) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        const int fd = testing::BecomeUnprivileged() ? open(path.c_str(), O_RDONLY) : -1;
        if (fd < 0 || flock(fd, LOCK_SH) != 0 || write(ready[1], "!", 1) != 1) _exit(1);
        if (milliseconds < 0) pause();
        else usleep(static_cast<useconds_t>(milliseconds) * 1000);
        _exit(0);
    }
    close(ready[1]);
    char got = 0;
    EXPECT_EQ(read(ready[0], &got, 1), 1) << "the lock was never taken";
    close(ready[0]);
    return child;
}

long long BytesHeld(const fs::path& file) {
    struct stat st {};
    return stat(file.c_str(), &st) == 0 ? static_cast<long long>(st.st_blocks) * 512 : -1;
}

constexpr std::size_t kHeader = kBmpHeaderSize;  // what a save of a picture in place writes last

// Whether bytes pass for a whole picture of one of `versions`: its header at
// its full size. Only the versions themselves, whole, may.
bool PassesForAPicture(const std::vector<std::uint8_t>& bytes,
                       std::initializer_list<const std::vector<std::uint8_t>*> versions) {
    return std::any_of(versions.begin(), versions.end(), [&](const std::vector<std::uint8_t>* v) {
        return bytes.size() == v->size() && bytes.size() >= kHeader &&
               std::equal(v->begin(), v->begin() + kHeader, bytes.begin());
    });
}

std::string Octal(mode_t mode) {
    char text[16];
    std::snprintf(text, sizeof text, "0%o", static_cast<unsigned>(mode));
    return text;
}

class FileWriterTest : public ::testing::Test {
protected:
    FileWriterTest() : umask_(umask(022)) {}
    ~FileWriterTest() override { umask(umask_); }

    static void Put(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<std::string> Entries(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> Entries() const { return Entries(temp_.path()); }
    // A file's content in words, so that a failure reads well.
    std::string Holds(const std::vector<std::uint8_t>& bytes) const {
        if (bytes == new_) return "the new bytes";
        if (bytes == old_) return "the old bytes";
        return std::to_string(bytes.size()) + " other bytes";
    }

    const mode_t umask_;
    testing::TempFolder temp_;
    const fs::path& folder_ = temp_.path();
    const std::vector<std::uint8_t> old_ = std::vector<std::uint8_t>(1000, 0xAB);
    const std::vector<std::uint8_t> new_ = std::vector<std::uint8_t>(kBmpFileSize, 0x5C);
};

std::size_t LongestName(const fs::path& folder) {
    const long max = pathconf(folder.c_str(), _PC_NAME_MAX);
    return max > 0 ? static_cast<std::size_t>(max) : 255;
}

// A name of exactly `bytes` bytes, its multi-byte characters whole.
std::string NameOfLength(std::size_t bytes) {
    std::string name = "\u65e5\u672c\u8a9e \u0645\u0631\u062d\u0628\u0627 \U0001F600";
    name.resize(bytes, 'n');
    return name;
}

// Names are used exactly as given, whatever they hold; the longest the file
// system allows works too (the temporary file beside it has a short name of
// its own).
TEST_F(FileWriterTest, CreatesOrReplacesUnderTheNameAsGiven) {
    const std::vector<std::string> names = {
        "plain.bmp",
        "no extension",
        "名前 with spaces.txt",
        " leading and trailing ",
        "line\nbreak",
        "carriage\rreturn\ttab",
        "\u202eevil.pmb",
        "\U0001F600.bmp",
        "latin-1 \xe9\xff byte",
        "<b>markup<\\b> & 'quotes' \"too\"",
        "-starts-with-dash",
        NameOfLength(LongestName(folder_)),
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        const fs::path target = folder_ / name;
        WriteFileReplacing(target, new_, kHeader);
        EXPECT_EQ(FileContent(target), new_) << name;
        Put(target, old_);
        WriteFileReplacing(target, new_, kHeader);
        EXPECT_EQ(FileContent(target), new_) << name;
    }
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(), expected) << "exactly those files, no temporary left over";
}

TEST_F(FileWriterTest, KeepsAnExistingFilesPermissionsAndWritesThroughALink) {
    const fs::path target = folder_ / "kept.bmp";
    Put(target, old_);
    chmod(target.c_str(), 0640);
    fs::create_symlink("kept.bmp", folder_ / "link.bmp");
    WriteFileReplacing(folder_ / "link.bmp", new_, kHeader);
    EXPECT_TRUE(fs::is_symlink(folder_ / "link.bmp"));
    EXPECT_EQ(FileContent(target), new_);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(FileWriterTest, CreateFailuresNameTheFileAndChangeNothing) {
    fs::create_directories(folder_ / "a folder");
    Put(folder_ / "plain file", old_);
    const std::string names[] = {
        (folder_ / "missing" / "x.bmp").string(),   // the folder does not exist
        (folder_ / "a folder").string(),            // the target is a folder
        (folder_ / "plain file" / "x.bmp").string(),  // the target's folder is a regular file
        (folder_ / NameOfLength(LongestName(folder_) + 1)).string(),  // one byte longer than a name may be
        (folder_ / "plain file").string() + std::string(1, '\0') + ".bmp",  // the system would stop at the NUL
    };
    for (const std::string& name : names) {
        try {
            WriteFileReplacing(name, new_, kHeader);
            FAIL() << "wrote " << name;
        } catch (const FileCreateError& e) {
            EXPECT_EQ(e.message(), "ファイル " + name + " を作成できません");
        }
    }
    EXPECT_EQ(FileContent(folder_ / "plain file"), old_);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"a folder", "plain file"}));
    EXPECT_TRUE(fs::is_empty(folder_ / "a folder"));
}

// A path may be as long as the system allows: the writer works inside the
// target's folder, so nothing it does needs a longer one.
TEST_F(FileWriterTest, PathsAsLongAsTheSystemAllows) {
    // Folders up to a short file name, shorter than any temporary name.
    const std::size_t nameLength = 8;
    std::string folder = folder_.string();
    while (folder.size() < PATH_MAX - 2 - nameLength) {
        const std::size_t room = PATH_MAX - 2 - nameLength - folder.size() - 1;
        folder.append(1, '/').append(std::min<std::size_t>(room, 200), 'd');
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << std::strerror(errno);
    }
    const std::string name = std::string(folder).append(1, '/').append(nameLength, 'n');
    ASSERT_EQ(name.size(), static_cast<std::size_t>(PATH_MAX - 1));
    WriteFileReplacing(name, new_, kHeader);
    EXPECT_EQ(Holds(FileContent(name)), "the new bytes");
    struct stat before {}, after {};
    ASSERT_EQ(stat(name.c_str(), &before), 0);
    WriteFileReplacing(name, old_, kHeader);
    ASSERT_EQ(stat(name.c_str(), &after), 0);
    EXPECT_EQ(Holds(FileContent(name)), "the old bytes");
    EXPECT_NE(before.st_ino, after.st_ino) << "replaced whole, not written in place";
    EXPECT_EQ(Entries(folder).size(), 1u) << "nothing left beside it";
}

// A replaced entry keeps the old file whole; a file written in place (here one
// with two names) holds the bytes written so far, as many of its first bytes
// as the save holds back still zeros, and nothing of the old after them.
TEST_F(FileWriterTest, ShortWriteKeepsTheOldFileOrWhatWasWrittenInPlace) {
    const fs::path single = folder_ / "full disk.bmp";
    const fs::path shared = folder_ / "two names.bmp";
    Put(shared, old_);
    fs::create_hard_link(shared, folder_ / "second name.bmp");
    struct Limit {
        long first;  // what the first write call returns
        int error;
    };
    for (const std::size_t heldBack : {std::size_t{0}, kHeader, std::size_t{4096}})
        for (const Limit limit : {Limit{151552, 0}, Limit{-1, ENOSPC}, Limit{0, 0}}) {
            SCOPED_TRACE(std::to_string(heldBack) + " held back, first write " + std::to_string(limit.first));
            Put(single, old_);
            Put(shared, old_);
            for (const fs::path& target : {single, shared}) {
                int calls = 0;
                const WriteSome fillsUp = [&](std::span<const std::uint8_t> bytes, const SystemWrite& write) -> long {
                    if (calls++ == 0 && limit.first > 0)
                        return write(bytes.first(std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(limit.first))));
                    errno = limit.error;
                    return limit.first > 0 ? 0 : limit.first;
                };
                try {
                    WriteFileReplacing(target, new_, heldBack, fillsUp);
                    ADD_FAILURE() << "no error for " << target;
                } catch (const StreamWriteError& e) {
                    EXPECT_EQ(e.message(), "ストリームへの書き込みエラー");
                }
            }
            EXPECT_EQ(Holds(FileContent(single)), "the old bytes");
            std::vector<std::uint8_t> written(new_.begin(), new_.begin() + std::max(limit.first, 0L));
            std::fill_n(written.begin(), std::min(written.size(), heldBack), 0);
            EXPECT_TRUE(FileContent(shared) == written) << Holds(FileContent(shared));
            EXPECT_TRUE(FileContent(folder_ / "second name.bmp") == written);
            EXPECT_EQ(Entries(), (std::vector<std::string>{"full disk.bmp", "second name.bmp", "two names.bmp"}));
        }
}

// A file given by a source is asked for a piece at a time, never whole:
// replaced, created and written in place (its header last), it ends the
// same as the bytes saved at once.
TEST_F(FileWriterTest, AFileFromASourceIsWrittenPieceByPiece) {
    std::vector<std::uint8_t> big(5'000'000);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    std::size_t largest = 0;
    const ByteSource source = [&](std::size_t offset, std::span<std::uint8_t> into) {
        largest = std::max(largest, into.size());
        std::copy_n(big.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
    };
    const fs::path one = folder_ / "one name.bin";
    const fs::path two = folder_ / "two names.bin";
    Put(one, old_);
    Put(two, old_);
    fs::create_hard_link(two, folder_ / "second name.bin");
    for (const fs::path& target : {one, two, folder_ / "new.bin"}) {
        SCOPED_TRACE(target.filename().string());
        largest = 0;
        WriteFileReplacing(target, big.size(), source, kHeader);
        EXPECT_TRUE(FileContent(target) == big);
        EXPECT_LE(largest, std::size_t{1} << 20) << "the most of the file asked for at once";
    }
}

// /dev/stdout, /dev/fd/N and /proc/self/fd/N stand for what the descriptor
// holds, as when the kernel opens them: a pipe gets the bytes, a deleted file
// is written though it has no name, a named file is written in place (the
// name is not one that can be replaced), and a link's text ("pic (deleted)",
// "pipe:[123]") never becomes a file's name. A descriptor that holds nothing
// one can write gives the creation error.
TEST_F(FileWriterTest, DescriptorLinksWriteWhatTheDescriptorHolds) {
    if (const std::string why = Missing(Need::DescriptorLinks); !why.empty()) GTEST_SKIP() << why;
    enum class Kind { Pipe, DeletedFile, NamedFile, FolderOnTheWay, Folder, Socket, Nothing };
    struct Row {
        const char* what;
        const char* prefix;
        Kind holds;
    };
    const Row rows[] = {
        {"a pipe, as /dev/fd/N", "/dev/fd/", Kind::Pipe},
        {"a pipe, as /proc/self/fd/N", "/proc/self/fd/", Kind::Pipe},
        {"a deleted file", "/dev/fd/", Kind::DeletedFile},
        {"a named file", "/proc/self/fd/", Kind::NamedFile},
        {"a folder, with a name after it", "/dev/fd/", Kind::FolderOnTheWay},
        {"a folder", "/dev/fd/", Kind::Folder},
        {"a socket", "/dev/fd/", Kind::Socket},
        {"nothing (a closed descriptor)", "/proc/self/fd/", Kind::Nothing},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (const std::string& name : Entries()) fs::remove_all(folder_ / name);
        int fds[2] = {-1, -1};
        ino_t inode = 0;
        switch (row.holds) {
            case Kind::Pipe: ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0); break;
            case Kind::DeletedFile:
            case Kind::NamedFile: {
                fds[1] = open((folder_ / "pic").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
                ASSERT_EQ(write(fds[1], old_.data(), old_.size()), static_cast<ssize_t>(old_.size()));
                struct stat st {};
                fstat(fds[1], &st);
                inode = st.st_ino;
                if (row.holds == Kind::DeletedFile) fs::remove(folder_ / "pic");
                break;
            }
            case Kind::FolderOnTheWay:
            case Kind::Folder: fds[1] = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); break;
            case Kind::Socket: ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0); break;
            case Kind::Nothing:
                fds[1] = dup(0);
                close(fds[1]);
                break;
        }
        std::string name = row.prefix + std::to_string(fds[1]);
        if (row.holds == Kind::FolderOnTheWay) name += "/pic";
        std::vector<std::uint8_t> read;
        std::thread reading;
        if (row.holds == Kind::Pipe) reading = std::thread([&] { read = ReadPipe(fds[0], new_.size() + 1); });
        std::string said = "saved";
        try {
            WriteFileReplacing(name, new_, kHeader);
        } catch (const ActionError& e) {
            said = e.message();
        }
        if (row.holds == Kind::Pipe) {
            close(std::exchange(fds[1], -1));  // the reader's end of file
            reading.join();
        }
        const std::string created = "ファイル " + name + " を作成できません";
        switch (row.holds) {
            case Kind::Pipe:
                EXPECT_EQ(said, "saved");
                EXPECT_EQ(Holds(read), "the new bytes");
                EXPECT_EQ(Entries(), std::vector<std::string>{});
                break;
            case Kind::DeletedFile: {
                EXPECT_EQ(said, "saved");
                std::vector<std::uint8_t> content(new_.size() + 1);
                content.resize(static_cast<std::size_t>(std::max(0L, static_cast<long>(
                    pread(fds[1], content.data(), content.size(), 0)))));
                EXPECT_EQ(Holds(content), "the new bytes");
                EXPECT_EQ(Entries(), std::vector<std::string>{});
                break;
            }
            case Kind::NamedFile: {
                EXPECT_EQ(said, "saved");
                EXPECT_EQ(Holds(FileContent(folder_ / "pic")), "the new bytes");
                struct stat st {};
                stat((folder_ / "pic").c_str(), &st);
                EXPECT_EQ(st.st_ino, inode) << "replaced, not written in place";
                EXPECT_EQ(Entries(), std::vector<std::string>{"pic"});
                break;
            }
            case Kind::FolderOnTheWay:
                EXPECT_EQ(said, "saved");
                EXPECT_EQ(Holds(FileContent(folder_ / "pic")), "the new bytes");
                EXPECT_EQ(Entries(), std::vector<std::string>{"pic"});
                break;
            case Kind::Folder:
            case Kind::Socket:
            case Kind::Nothing:
                EXPECT_EQ(said, created);
                EXPECT_EQ(Entries(), std::vector<std::string>{});
                break;
        }
        for (const int fd : fds)
            if (fd >= 0 && row.holds != Kind::Nothing) close(fd);
    }
}

// Where temporary files come from in a child that saves: unnamed files, or,
// with no /proc and no root to link an unnamed file with, named ones; or
// none, for a file of two names that is written in place.
enum class Temporaries { Unnamed, Named, InPlace };

std::string Described(Temporaries temporaries) {
    return temporaries == Temporaries::Named ? "named temporaries"
           : temporaries == Temporaries::InPlace ? "in place" : "unnamed";
}

std::string SignalName(int signal) {
    if (const char* name = sigabbrev_np(signal)) return name;
    return signal >= SIGRTMIN ? "RTMIN+" + std::to_string(signal - SIGRTMIN) : std::to_string(signal);
}

// SIGKILL, which no handler sees, and every signal whose default action ends
// the process: those a save's handler removes its temporary name for.
std::vector<int> EndingSignals() {
    std::vector<int> signals = {SIGKILL, SIGTERM,   SIGINT,  SIGHUP,  SIGQUIT, SIGALRM,   SIGUSR1, SIGUSR2,
                                SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ, SIGPIPE, SIGABRT,   SIGSYS,  SIGTRAP,
                                SIGSEGV, SIGBUS,    SIGFPE,  SIGILL,  SIGIO,   SIGSTKFLT, SIGPWR};
    for (const int signal : {SIGRTMIN, SIGRTMIN + 1, SIGRTMAX}) signals.push_back(signal);
    // A handler the program had before any save (a sanitizer's for SIGSEGV,
    // say) is its own, and the writer leaves it alone.
    static const std::vector<bool> handledAtStart = [] {
        std::vector<bool> handled(SIGRTMAX + 1);
        for (int signal = 1; signal <= SIGRTMAX; ++signal) {
            struct sigaction now {};
            handled[signal] = sigaction(signal, nullptr, &now) == 0 && now.sa_handler != SIG_DFL &&
                              now.sa_handler != SIG_IGN;
        }
        return handled;
    }();
    std::erase_if(signals, [](int signal) { return handledAtStart[signal]; });
    return signals;
}
// Taken before any test saves.
[[maybe_unused]] const std::vector<int> kEndingSignalsAtStart = EndingSignals();

// Starts `body` in a child process, as nobody under root; its pid.
pid_t StartChild(Temporaries temporaries, const std::function<void()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        // A shell's background job ignores SIGINT, a pipeline's SIGPIPE may be
        // ignored: the signals must end the child all the same, with no core.
        for (const int signal : EndingSignals()) {
            struct sigaction now {};
            if (signal != SIGKILL && sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN)
                std::signal(signal, SIG_DFL);
        }
        const struct rlimit noCore {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        if (temporaries == Temporaries::Named) {
            std::string why;
            if (!OwnMountNamespace(why) || mount("none", "/proc", "tmpfs", 0, nullptr) != 0) _exit(90);
        }
        if (!testing::BecomeUnprivileged()) _exit(91);
        body();
        _exit(0);
    }
    return child;
}

// Runs `body` so and returns how the child ended.
int InChild(Temporaries temporaries, const std::function<void()>& body) {
    const pid_t child = StartChild(temporaries, body);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

std::string HowItEnded(int status) {
    if (WIFSIGNALED(status)) return "ended by SIG" + SignalName(WTERMSIG(status));
    return "exited with " + std::to_string(WEXITSTATUS(status));
}

// A signal that ends the process in the middle of a save leaves no file
// behind: the file being written has no name yet, or, where it must have one,
// the signal's handler removes it (SIGKILL cannot be handled, so there only
// the unnamed file holds). An existing file keeps its old content. A file
// written in place (two names, here over a picture of the same size) is cut
// short, but it is no picture: its header is still zeros.
TEST_F(FileWriterTest, ASaveEndedByASignalLeavesNothingBehind) {
    if (!testing::RunningAsRoot()) GTEST_SKIP() << "needs root for a mount namespace without /proc";
    if (const std::string why = NoMountNamespaceForAChild(); !why.empty()) GTEST_SKIP() << why;
    testing::GiveToUnprivileged(folder_);
    const std::vector<std::uint8_t> other(new_.size(), 0x3D);
    // Without unnamed files the "unnamed" runs would be named ones again, and SIGKILL would leave them.
    const std::string unnamedMissing = Missing(Need::UnnamedFiles);
    for (const Temporaries temporaries : {Temporaries::Unnamed, Temporaries::Named, Temporaries::InPlace}) {
        if (temporaries == Temporaries::Unnamed && !unnamedMissing.empty()) continue;
        for (const int signal : EndingSignals()) {
            if (signal == SIGKILL && temporaries == Temporaries::Named) continue;
            for (const bool existing : {false, true}) {
                if (temporaries == Temporaries::InPlace && !existing) continue;
                SCOPED_TRACE(SignalName(signal) + ", " + Described(temporaries) +
                             (existing ? ", over a file" : ", a new file"));
                const fs::path target = folder_ / "pic";
                for (const std::string& name : Entries()) fs::remove(folder_ / name);
                if (existing) {
                    Put(target, temporaries == Temporaries::InPlace ? other : old_);
                    testing::GiveToUnprivileged(target);
                    if (temporaries == Temporaries::InPlace) fs::create_hard_link(target, folder_ / "other");
                }
                const int status = InChild(temporaries, [&] {
                    const WriteSome halfThenSignal = [&](std::span<const std::uint8_t> bytes,
                                                         const SystemWrite& write) -> long {
                        const long written = write(bytes.first(bytes.size() / 2));
                        kill(getpid(), signal);
                        return written;
                    };
                    WriteFileReplacing(target, new_, kHeader, halfThenSignal);
                });
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << HowItEnded(status);
                const auto content = FileContent(target);
                if (temporaries == Temporaries::InPlace) {
                    EXPECT_EQ(Entries(), (std::vector<std::string>{"other", "pic"}));
                    EXPECT_FALSE(PassesForAPicture(content, {&new_, &other})) << Holds(content);
                    EXPECT_EQ(std::vector<std::uint8_t>(content.begin(), content.begin() + kHeader),
                              std::vector<std::uint8_t>(kHeader, 0));
                } else {
                    EXPECT_EQ(Entries(), existing ? std::vector<std::string>{"pic"} : std::vector<std::string>{});
                    if (existing) {
                        EXPECT_EQ(Holds(content), "the old bytes");
                    }
                }
            }
        }
    }
    if (!unnamedMissing.empty()) GTEST_SKIP() << "the runs with unnamed files were not run: " << unnamedMissing;
}

// A child forked in the middle of a save (a script's subprocess, say) and
// ended by a signal removes none of its parent's temporary files: the save
// goes on and puts its file under the name.
TEST_F(FileWriterTest, AForkedChildEndedByASignalLeavesItsParentsSaveAlone) {
    if (!testing::RunningAsRoot()) GTEST_SKIP() << "needs root for a mount namespace without /proc";
    if (const std::string why = NoMountNamespaceForAChild(); !why.empty()) GTEST_SKIP() << why;
    testing::GiveToUnprivileged(folder_);
    const fs::path target = folder_ / "pic";
    const int status = InChild(Temporaries::Named, [&] {
        bool forked = false;
        const WriteSome forkFirst = [&](std::span<const std::uint8_t> bytes, const SystemWrite& write) -> long {
            if (!std::exchange(forked, true)) {
                const pid_t child = fork();
                if (child == 0) {
                    raise(SIGTERM);
                    _exit(0);
                }
                int ended = 0;
                while (waitpid(child, &ended, 0) < 0 && errno == EINTR) {
                }
                if (!WIFSIGNALED(ended)) _exit(94);
            }
            return write(bytes);
        };
        try {
            WriteFileReplacing(target, new_, kHeader, forkFirst);
        } catch (const ActionError&) {
            _exit(93);
        }
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << HowItEnded(status);
    EXPECT_EQ(Holds(FileContent(target)), "the new bytes");
    EXPECT_EQ(Entries(), std::vector<std::string>{"pic"});
}

// The same at any moment: a child saves again and again until a signal ends
// it after a random wait. A file replaced whole is always whole; the handled
// signals leave nothing else. SIGKILL can still strike between an unnamed
// file taking a temporary name and that name taking the file's place, a few
// microseconds in a save; those runs are counted, not failed. A file written
// in place may be cut short, but never passes for a whole picture while it
// mixes two. STEREOPAIR_SIGNAL_RUNS sets the runs per signal (10 by default).
TEST_F(FileWriterTest, SavesEndedBySignalsAtRandomMomentsLeaveTheFileWhole) {
    if (!testing::RunningAsRoot()) GTEST_SKIP() << "needs root for a mount namespace without /proc";
    if (const std::string why = NoMountNamespaceForAChild(); !why.empty()) GTEST_SKIP() << why;
    const char* runsSet = std::getenv("STEREOPAIR_SIGNAL_RUNS");
    const int runs = runsSet ? std::atoi(runsSet) : 10;
    const std::vector<std::uint8_t> other(new_.size(), 0x3D);
    testing::GiveToUnprivileged(folder_);
    const fs::path target = folder_ / "pic";
    std::mt19937 random(20261215);
    const std::string unnamedMissing = Missing(Need::UnnamedFiles);
    for (const Temporaries temporaries : {Temporaries::Unnamed, Temporaries::Named, Temporaries::InPlace}) {
        if (temporaries == Temporaries::Unnamed && !unnamedMissing.empty()) continue;
        const bool inPlace = temporaries == Temporaries::InPlace;
        const std::vector<std::string> names =
            inPlace ? std::vector<std::string>{"other", "pic"} : std::vector<std::string>{"pic"};
        for (const int signal : EndingSignals()) {
            const std::string what = SignalName(signal) + ", " + Described(temporaries);
            SCOPED_TRACE(what);
            int strays = 0, broken = 0, cut = 0;
            for (int run = 0; run < runs; ++run) {
                for (const std::string& name : Entries()) fs::remove(folder_ / name);
                Put(target, old_);
                testing::GiveToUnprivileged(target);
                if (inPlace) fs::create_hard_link(target, folder_ / "other");
                const pid_t child = StartChild(temporaries, [&] {
                    for (int i = 0;; ++i) {
                        try {
                            WriteFileReplacing(target, i % 2 ? new_ : other, kHeader);
                        } catch (const ActionError&) {
                            _exit(92);
                        }
                    }
                });
                usleep(std::uniform_int_distribution<useconds_t>(2000, 30000)(random));
                kill(child, signal);
                int status = 0;
                while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
                }
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << HowItEnded(status);
                const auto content = FileContent(target);
                const bool whole = content == old_ || content == new_ || content == other;
                if (!whole && inPlace && !PassesForAPicture(content, {&new_, &other})) ++cut;
                else broken += !whole;
                for (const std::string& name : Entries())
                    if (std::find(names.begin(), names.end(), name) == names.end()) {
                        ++strays;
                        fs::remove(folder_ / name);
                    }
            }
            EXPECT_EQ(broken, 0) << "runs that left a file that passes for a whole picture but is not";
            if (signal != SIGKILL) {
                EXPECT_EQ(strays, 0) << "files left behind";
            }
            std::cout << what << ": " << runs << " runs, " << strays << " files left behind, " << cut
                      << " cut short (no picture), " << broken << " passing for a picture but not whole\n";
        }
    }
    if (!unnamedMissing.empty()) GTEST_SKIP() << "the runs with unnamed files were not run: " << unnamedMissing;
}

// Saves racing one another: three processes save the same name at once, over
// and over, each its own bytes. The file is always one of them whole, nothing
// is left beside it, and a save that reports success wrote a file the name
// stood for (a save written in place that lost the race says so). The rows:
// a file of one name (each save replaces it), a file of two names (each save
// writes it in place, in turns), and root's file that nobody may replace but
// may write, saved by nobody in place while root replaces it.
// STEREOPAIR_RACE_SAVES sets the saves per process (20 by default).
TEST_F(FileWriterTest, RacingSavesKeepTheFileWhole) {
    const char* savesSet = std::getenv("STEREOPAIR_RACE_SAVES");
    const int saves = savesSet ? std::atoi(savesSet) : 20;
    struct Row {
        const char* what;
        bool twoNames;
        bool mixed;  // the first process is nobody, writing root's file in place
    };
    const Row rows[] = {{"one name", false, false}, {"two names", true, false}, {"in place against replace", false, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.mixed && !testing::RunningAsRoot()) continue;
        const fs::path target = folder_ / "pic";
        for (const std::string& name : Entries()) fs::remove(folder_ / name);
        Put(target, old_);
        chmod(target.c_str(), 0666);
        if (row.twoNames) fs::create_hard_link(target, folder_ / "other");
        std::vector<std::vector<std::uint8_t>> contents;
        std::vector<pid_t> children;
        for (int writer = 0; writer < 3; ++writer) {
            contents.emplace_back(new_.size(), static_cast<std::uint8_t>(0x11 * (writer + 1)));
            const std::vector<std::uint8_t>& mine = contents.back();
            const bool unprivileged = row.mixed && writer == 0;
            children.push_back(fork());
            if (children.back() == 0) {
                if (unprivileged && !testing::BecomeUnprivileged()) _exit(255);
                int failed = 0;
                for (int i = 0; i < saves; ++i) {
                    try {
                        WriteFileReplacing(target, mine, kHeader);
                    } catch (const ActionError&) {
                        ++failed;
                    }
                }
                _exit(failed);
            }
        }
        std::vector<int> failures;
        for (const pid_t child : children) {
            int status = 0;
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            failures.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        }
        const auto content = FileContent(target);
        EXPECT_TRUE(std::find(contents.begin(), contents.end(), content) != contents.end()) << Holds(content);
        const std::vector<std::string> expected =
            row.twoNames ? std::vector<std::string>{"other", "pic"} : std::vector<std::string>{"pic"};
        EXPECT_EQ(Entries(), expected);
        for (int writer = 0; writer < 3; ++writer) {
            // Only a save written in place can lose the race, and then it fails.
            if (!(row.mixed && writer == 0)) {
                EXPECT_EQ(failures[static_cast<std::size_t>(writer)], 0) << "writer " << writer;
            }
        }
        std::cout << row.what << ": 3 processes x " << saves << " saves, failures reported " << failures[0] << ", "
                  << failures[1] << ", " << failures[2] << "\n";
    }
}

// Disks filled to every level around a bitmap's size: each save either
// succeeds with the new file whole or fails with the old one untouched (a
// file of one name) or with what it wrote and nothing after it (a file of two
// names), and nothing is left beside them.
TEST_F(FileWriterTest, FullDisksAtEveryLevelKeepTheFileWhole) {
    if (!testing::RunningAsRoot()) GTEST_SKIP() << "needs root to mount small disks";
    if (std::string why; !OwnMountNamespace(why)) GTEST_SKIP() << why;
    int levels = 0, saved = 0, refused = 0, cut = 0;
    for (const Disk kind : {Disk::Tmpfs, Disk::Ext4}) {
        for (const bool twoNames : {false, true}) {
            const fs::path folder = folder_ / ("disk" + std::to_string(levels));
            fs::create_directory(folder);
            MountedDisk disk(folder, kind, folder_ / ("disk" + std::to_string(levels) + ".img"));
            ASSERT_TRUE(disk.mounted()) << disk.why();
            for (unsigned long long room = 0; room <= 480 * 1024; room += 24 * 1024, ++levels) {
                SCOPED_TRACE((kind == Disk::Tmpfs ? "tmpfs, " : "ext4, ") + std::to_string(room) + " bytes free" +
                             (twoNames ? ", two names" : ""));
                for (const std::string& name : Entries(folder))
                    if (name != "lost+found") fs::remove(folder / name);
                Put(folder / "pic", old_);
                if (twoNames) fs::create_hard_link(folder / "pic", folder / "other");
                Fill(folder, room);
                std::string said = "saved";
                try {
                    WriteFileReplacing(folder / "pic", new_, kHeader);
                } catch (const ActionError& e) {
                    said = e.message();
                }
                const auto content = FileContent(folder / "pic");
                if (said == "saved") {
                    ++saved;
                    EXPECT_EQ(Holds(content), "the new bytes");
                } else if (content == old_) {
                    ++refused;
                } else {
                    ++cut;
                    EXPECT_TRUE(twoNames) << "a file of one name must keep its old content";
                    EXPECT_TRUE(std::equal(content.begin(), content.end(), new_.begin())) << Holds(content);
                }
                std::vector<std::string> expected = {"filler", "pic"};
                if (twoNames) expected.insert(expected.begin() + 1, "other");
                if (kind == Disk::Ext4) expected.insert(expected.begin() + 1, "lost+found");
                EXPECT_EQ(Entries(folder), expected);
            }
        }
    }
    std::cout << levels << " fill levels: " << saved << " saved, " << refused << " refused with the file unchanged, "
              << cut << " written in part\n";
}

// Every kind of target the name can stand for. Rows saved "by the user" run as
// nobody when the test runs as root, so permission bits count; rows that need
// root to be set up or that are about root run only as root.
TEST_F(FileWriterTest, EachKindOfTargetIsTreatedAsItMust) {
    enum class By { User, Test };  // the unprivileged account, or this process itself
    enum class Owner { User, Root, Other };  // Other: a second ordinary account (daemon)
    enum class Reader { None, Reads, Leaves, Holds };  // a named pipe's reader; Holds reads nothing
    enum class Outcome { Saved, CreateError, WriteError };
    struct Row {
        const char* what;
        std::vector<Need> needs = {};  // of the system's own calls
        By by = By::User;
        bool rootOnly = false;
        bool mountsOver = false;  // mounts a file over the name
        Disk disk = Disk::Ordinary;
        std::function<void(const fs::path&)> make;  // fills the row's own folder
        Reader reader = Reader::None;
        const char* save = "pic";
        Outcome outcome = Outcome::Saved;
        std::vector<std::string> newNames = {};  // names that must show the new bytes
        std::vector<std::string> oldNames = {};  // names that must still show the old ones
        const char* file = "pic";                // whose type, mode and owner are checked
        mode_t type = S_IFREG;
        mode_t mode = 0640;
        Owner owner = Owner::User;
        std::vector<std::string> links = {};    // names that must still be symbolic links
        std::vector<std::string> entries = {};  // the whole folder afterwards
        std::function<void(const fs::path&)> duringWrite = {};  // done by the saver as its first write starts
        bool shortWrite = false;                // the saver's writes run out of room after 1000 bytes
        std::function<void(const fs::path&)> check = {};  // more to check, and to undo, afterwards
    };
    const testing::Account daemon = testing::SecondAccount();
    const auto own = [&](const fs::path& path, Owner owner) {
        if (owner == Owner::User) testing::GiveToUnprivileged(path);
        else if (owner == Owner::Other) EXPECT_EQ(lchown(path.c_str(), daemon.uid, daemon.gid), 0) << path;
        else EXPECT_EQ(lchown(path.c_str(), 0, 0), 0) << path;
    };
    // The owner first: giving a file away clears its set-id bits.
    const auto file = [&](const fs::path& path, mode_t mode, Owner owner = Owner::User) {
        Put(path, old_);
        own(path, owner);
        chmod(path.c_str(), mode);
    };
    const auto node = [&](const fs::path& path, mode_t type, dev_t device, mode_t mode, Owner owner) {
        EXPECT_EQ(mknod(path.c_str(), type | mode, device), 0) << path;
        own(path, owner);
        chmod(path.c_str(), mode);
    };
    const auto link = [&](const fs::path& path, const char* to, Owner owner = Owner::User) {
        fs::create_symlink(to, path);
        own(path, owner);
    };
    const auto twoNames = [&](const fs::path& folder) {
        file(folder / "pic", 0640);
        fs::create_hard_link(folder / "pic", folder / "other");
    };
    constexpr unsigned long long kFull = 100 * 1024;  // room left on a full disk, less than a bitmap
    long long heldBefore = 0;
    ino_t inodeBefore = 0;
    const auto inode = [](const fs::path& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto shared = [&](const fs::path& folder, mode_t mode = 01777) {
        own(folder, Owner::Root);
        EXPECT_EQ(lchown(folder.c_str(), 0, testing::UnprivilegedAccount().gid), 0);
        chmod(folder.c_str(), mode);
    };
    // The lock wait is shortened for the table; every row must end well within a second or two.
    const auto lockWait = std::chrono::milliseconds(500);
    double seconds = 0;  // how long the row's save took
    pid_t locker = -1;
    const auto endLocker = [&] {
        kill(locker, SIGKILL);
        waitpid(locker, nullptr, 0);
    };
    const std::vector<Row> rows = {
        {.what = "a file of one name, replaced whole",
         .make = [&](const fs::path& f) { file(f / "pic", 0640); },
         .newNames = {"pic"}, .entries = {"pic"}},
        {.what = "a read-only file",
         .make = [&](const fs::path& f) { file(f / "pic", 0444); },
         .outcome = Outcome::CreateError, .oldNames = {"pic"}, .mode = 0444, .entries = {"pic"}},
        {.what = "a read-only file, saved by root as by any tool", .by = By::Test, .rootOnly = true,
         .make = [&](const fs::path& f) { file(f / "pic", 0444); },
         .newNames = {"pic"}, .mode = 0444, .entries = {"pic"}},
        {.what = "another user's set-user-id file, saved by root", .by = By::Test, .rootOnly = true,
         .make = [&](const fs::path& f) { file(f / "pic", 04750); },
         .newNames = {"pic"}, .mode = 04750, .entries = {"pic"}},
        {.what = "a file the user may write in a folder the user may not",
         .make = [&](const fs::path& f) { file(f / "pic", 0600); chmod(f.c_str(), 0555); },
         .newNames = {"pic"}, .mode = 0600, .entries = {"pic"}},
        {.what = "root's file that the user may write", .rootOnly = true,
         .make = [&](const fs::path& f) { file(f / "pic", 0666, Owner::Root); },
         .newNames = {"pic"}, .mode = 0666, .owner = Owner::Root, .entries = {"pic"}},
        {.what = "a file with two names",
         .make = twoNames, .newNames = {"pic", "other"}, .entries = {"other", "pic"}},
        {.what = "a link to nothing",
         .make = [&](const fs::path& f) { link(f / "link", "pic"); },
         .save = "link", .newNames = {"link", "pic"}, .mode = 0644, .links = {"link"}, .entries = {"link", "pic"}},
        {.what = "a chain of links to nothing, each relative to its own folder",
         .make = [&](const fs::path& f) {
             fs::create_directory(f / "sub");
             own(f / "sub", Owner::User);
             link(f / "a", "sub/b");
             link(f / "sub" / "b", "../pic");
         },
         .save = "a", .newNames = {"a", "sub/b", "pic"}, .mode = 0644, .links = {"a", "sub/b"},
         .entries = {"a", "pic", "sub"}},
        {.what = "another user's link to nothing in a folder anyone may write (like /tmp)", .by = By::Test,
         .rootOnly = true,
         .make = [&](const fs::path& f) {
             own(f, Owner::Root);
             chmod(f.c_str(), 01777);
             link(f / "link", "pic");
         },
         .save = "link", .outcome = Outcome::CreateError, .file = "link", .type = S_IFLNK, .mode = 0777,
         .links = {"link"}, .entries = {"link"}},
        {.what = "a device node", .by = By::Test, .rootOnly = true,
         .make = [&](const fs::path& f) { node(f / "null", S_IFCHR, makedev(1, 3), 0666, Owner::Root); },
         .save = "null", .file = "null", .type = S_IFCHR, .mode = 0666, .owner = Owner::Root, .entries = {"null"}},
        {.what = "a device that is always full", .by = By::Test, .rootOnly = true,
         .make = [&](const fs::path& f) { node(f / "full", S_IFCHR, makedev(1, 7), 0666, Owner::Root); },
         .save = "full", .outcome = Outcome::WriteError, .file = "full", .type = S_IFCHR, .mode = 0666,
         .owner = Owner::Root, .entries = {"full"}},
        {.what = "a named pipe with a reader", .by = By::Test,
         .make = [&](const fs::path& f) { node(f / "pipe", S_IFIFO, 0, 0600, Owner::User); },
         .reader = Reader::Reads, .save = "pipe", .file = "pipe", .type = S_IFIFO, .mode = 0600,
         .entries = {"pipe"}},
        {.what = "a named pipe nobody reads: no waiting", .by = By::Test,
         .make = [&](const fs::path& f) { node(f / "pipe", S_IFIFO, 0, 0600, Owner::User); },
         .save = "pipe", .outcome = Outcome::CreateError, .file = "pipe", .type = S_IFIFO, .mode = 0600,
         .entries = {"pipe"}},
        {.what = "a named pipe whose reader leaves: an error, not the end of the program", .by = By::Test,
         .make = [&](const fs::path& f) { node(f / "pipe", S_IFIFO, 0, 0600, Owner::User); },
         .reader = Reader::Leaves, .save = "pipe", .outcome = Outcome::WriteError, .file = "pipe",
         .type = S_IFIFO, .mode = 0600, .entries = {"pipe"}},
        {.what = "root saving through another user's link to root's file in a folder anyone may write",
         .by = By::Test, .rootOnly = true,
         .make = [&](const fs::path& f) {
             own(f, Owner::Root);
             chmod(f.c_str(), 01777);
             file(f / "victim", 0600, Owner::Root);
             link(f / "link", "victim");
         },
         .save = "link", .outcome = Outcome::CreateError, .oldNames = {"victim"}, .file = "victim", .mode = 0600,
         .owner = Owner::Root, .links = {"link"}, .entries = {"link", "victim"}},
        {.what = "a user saving through another user's link in a folder anyone may write", .rootOnly = true,
         .make = [&](const fs::path& f) {
             own(f, Owner::Root);
             chmod(f.c_str(), 01777);
             file(f / "pic", 0600);
             link(f / "link", "pic", Owner::Other);
         },
         .save = "link", .outcome = Outcome::CreateError, .oldNames = {"pic"}, .mode = 0600, .links = {"link"},
         .entries = {"link", "pic"}},
        {.what = "another user's link to a folder on the way, in a folder anyone may write", .by = By::Test,
         .rootOnly = true,
         .make = [&](const fs::path& f) {
             own(f, Owner::Root);
             chmod(f.c_str(), 01777);
             fs::create_directory(f / "private");
             own(f / "private", Owner::Root);
             chmod((f / "private").c_str(), 0700);
             file(f / "private" / "pic", 0600, Owner::Root);
             link(f / "way", "private");
         },
         .save = "way/pic", .outcome = Outcome::CreateError, .oldNames = {"private/pic"}, .file = "private/pic",
         .mode = 0600, .owner = Owner::Root, .links = {"way"}, .entries = {"private", "way"}},
        {.what = "one's own link and the folder owner's link in a folder anyone may write are followed",
         .rootOnly = true,
         .make = [&](const fs::path& f) {
             own(f, Owner::Root);
             chmod(f.c_str(), 01777);
             file(f / "pic", 0640);
             link(f / "own", "pic");
             link(f / "folder owner's", "own", Owner::Root);
         },
         .save = "folder owner's", .newNames = {"pic"}, .links = {"own", "folder owner's"},
         .entries = {"folder owner's", "own", "pic"}},
        {.what = "another user's file in a folder anyone may write (like /tmp)", .rootOnly = true,
         .make = [&](const fs::path& f) {
             shared(f);
             file(f / "pic", 0666, Owner::Other);
         },
         .outcome = Outcome::CreateError, .oldNames = {"pic"}, .mode = 0666, .owner = Owner::Other,
         .entries = {"pic"}},
        {.what = "another user's file in a sticky folder its group may write", .rootOnly = true,
         .make = [&](const fs::path& f) {
             shared(f, 01770);
             file(f / "pic", 0666, Owner::Other);
         },
         .outcome = Outcome::CreateError, .oldNames = {"pic"}, .mode = 0666, .owner = Owner::Other,
         .entries = {"pic"}},
        {.what = "root saving another user's file in a folder anyone may write", .by = By::Test, .rootOnly = true,
         .make = [&](const fs::path& f) {
             shared(f);
             file(f / "pic", 0666, Owner::Other);
         },
         .outcome = Outcome::CreateError, .oldNames = {"pic"}, .mode = 0666, .owner = Owner::Other,
         .entries = {"pic"}},
        {.what = "another user's named pipe with a reader in a folder anyone may write: nothing written, no wait",
         .rootOnly = true,
         .make = [&](const fs::path& f) {
             shared(f);
             node(f / "pipe", S_IFIFO, 0, 0666, Owner::Other);
         },
         .reader = Reader::Holds, .save = "pipe", .outcome = Outcome::CreateError, .file = "pipe",
         .type = S_IFIFO, .mode = 0666, .owner = Owner::Other, .entries = {"pipe"}},
        {.what = "one's own file in a folder anyone may write", .rootOnly = true,
         .make = [&](const fs::path& f) {
             shared(f);
             file(f / "pic", 0640);
         },
         .newNames = {"pic"}, .entries = {"pic"}},
        {.what = "the folder owner's file in a folder anyone may write", .rootOnly = true,
         .make = [&](const fs::path& f) {
             shared(f);
             file(f / "pic", 0666, Owner::Root);
         },
         .newNames = {"pic"}, .mode = 0666, .owner = Owner::Root, .entries = {"pic"}},
        {.what = "a file with two names under another process's shared lock: the write error after a bounded wait",
         .make = [&](const fs::path& f) {
             twoNames(f);
             locker = HoldSharedLock(f / "pic", -1);
         },
         .outcome = Outcome::WriteError, .oldNames = {"pic", "other"}, .entries = {"other", "pic"},
         .check = [&](const fs::path&) {
             endLocker();
             EXPECT_GE(seconds, 0.5) << "gave up before the wait was over";
         }},
        {.what = "a file with two names whose shared lock is let go while the save waits",
         .make = [&](const fs::path& f) {
             twoNames(f);
             locker = HoldSharedLock(f / "pic", 100);
         },
         .newNames = {"pic", "other"}, .entries = {"other", "pic"}, .check = [&](const fs::path&) { endLocker(); }},
        {.what = "a file with flags its owner set (no dump, no access time) keeps them, replaced whole",
         .needs = {Need::InodeFlags},
         .make = [&](const fs::path& f) {
             file(f / "pic", 0640);
             SetFlags(f / "pic", FS_NODUMP_FL | FS_NOATIME_FL);
             inodeBefore = inode(f / "pic");
         },
         .newNames = {"pic"}, .entries = {"pic"},
         .check = [&](const fs::path& f) {
             EXPECT_EQ(FlagsOf(f / "pic") & (FS_NODUMP_FL | FS_NOATIME_FL), FS_NODUMP_FL | FS_NOATIME_FL);
             EXPECT_NE(inode(f / "pic"), inodeBefore) << "written in place";
         }},
        {.what = "root's save keeps root's trusted attributes and the flags",
         .needs = {Need::Attributes, Need::InodeFlags}, .by = By::Test, .rootOnly = true,
         .make = [&](const fs::path& f) {
             file(f / "pic", 0640);
             SetAttribute(f / "pic", "trusted.origin", "lab 3");
             SetFlags(f / "pic", FS_NODUMP_FL | FS_SYNC_FL);
         },
         .newNames = {"pic"}, .entries = {"pic"},
         .check = [&](const fs::path& f) {
             EXPECT_EQ(AttributesOf(f / "pic"), (std::map<std::string, std::string>{{"trusted.origin", "lab 3"}}));
             EXPECT_EQ(FlagsOf(f / "pic") & (FS_NODUMP_FL | FS_SYNC_FL), FS_NODUMP_FL | FS_SYNC_FL);
         }},
        {.what = "a user's save cannot see root's trusted attributes, so the new file has none",
         .needs = {Need::Attributes}, .rootOnly = true,
         .make = [&](const fs::path& f) {
             file(f / "pic", 0640);
             SetAttribute(f / "pic", "trusted.origin", "lab 3");
             SetAttribute(f / "pic", "user.stimulus", "trial 7");
         },
         .newNames = {"pic"}, .entries = {"pic"},
         .check = [&](const fs::path& f) {
             EXPECT_EQ(AttributesOf(f / "pic"), (std::map<std::string, std::string>{{"user.stimulus", "trial 7"}}));
         }},
        {.what = "a file with an ACL and a user attribute keeps them, and its group bits", .needs = {Need::Attributes},
         .make = [&](const fs::path& f) {
             file(f / "pic", 0640);
             SetAttribute(f / "pic", "system.posix_acl_access",
                          Acl({{kUserObj, 6, kNoId}, {kUser, 6, daemon.uid}, {kGroupObj, 4, kNoId}, {kMask, 6, kNoId},
                               {kOther, 0, kNoId}}));
             SetAttribute(f / "pic", "user.stimulus", "trial 7");
         },
         .newNames = {"pic"}, .mode = 0660, .entries = {"pic"},
         .check = [&](const fs::path& f) {
             EXPECT_EQ(AttributesOf(f / "pic"),
                       (std::map<std::string, std::string>{
                           {"system.posix_acl_access",
                            Acl({{kUserObj, 6, kNoId}, {kUser, 6, daemon.uid}, {kGroupObj, 4, kNoId},
                                 {kMask, 6, kNoId}, {kOther, 0, kNoId}})},
                           {"user.stimulus", "trial 7"}}));
         }},
        {.what = "a file without an ACL in a folder with a default ACL gets none", .needs = {Need::Attributes},
         .make = [&](const fs::path& f) {
             file(f / "pic", 0640);
             SetAttribute(f, "system.posix_acl_default",
                          Acl({{kUserObj, 7, kNoId}, {kUser, 7, daemon.uid}, {kGroupObj, 5, kNoId},
                               {kMask, 7, kNoId}, {kOther, 5, kNoId}}));
         },
         .newNames = {"pic"}, .entries = {"pic"},
         .check = [&](const fs::path& f) { EXPECT_TRUE(AttributesOf(f / "pic").empty()); }},
        {.what = "one's own set-user-id and set-group-id file keeps both bits",
         .make = [&](const fs::path& f) { file(f / "pic", 06755); },
         .newNames = {"pic"}, .mode = 06755, .entries = {"pic"}},
        {.what = "one's own set-user-id file written in place keeps the bit",
         .make = [&](const fs::path& f) {
             twoNames(f);
             chmod((f / "pic").c_str(), 04750);
         },
         .newNames = {"pic", "other"}, .mode = 04750, .entries = {"other", "pic"}},
        {.what = "a file mounted over the name is written in place", .by = By::Test, .rootOnly = true,
         .mountsOver = true,
         .make = [&](const fs::path& f) {
             file(f / "pic", 0640);
             file(f / "outside", 0640);
             std::string why;
             ASSERT_TRUE(OwnMountNamespace(why)) << why;
             ASSERT_EQ(mount((f / "outside").c_str(), (f / "pic").c_str(), nullptr, MS_BIND, nullptr), 0);
         },
         .newNames = {"pic", "outside"}, .entries = {"outside", "pic"},
         .check = [&](const fs::path& f) {
             EXPECT_EQ(umount((f / "pic").c_str()), 0);
             EXPECT_EQ(Holds(FileContent(f / "pic")), "the old bytes") << "the file under the mount";
         }},
        {.what = "a file in an append-only folder is written in place",
         .needs = {Need::AppendOnlyFolders}, .rootOnly = true,
         .make = [&](const fs::path& f) {
             file(f / "pic", 0640);
             SetAppendOnly(f, true);
         },
         .newNames = {"pic"}, .entries = {"pic"}, .check = [&](const fs::path& f) { SetAppendOnly(f, false); }},
        {.what = "a new file whose write falls short in an append-only folder leaves nothing",
         .needs = {Need::AppendOnlyFolders, Need::UnnamedFiles}, .rootOnly = true,
         .make = [&](const fs::path& f) { SetAppendOnly(f, true); },
         .outcome = Outcome::WriteError, .file = ".", .type = S_IFDIR, .mode = 0755, .entries = {},
         .shortWrite = true, .check = [&](const fs::path& f) { SetAppendOnly(f, false); }},
        {.what = "a file another save renames over while this one writes it in place", .rootOnly = true,
         .make = [&](const fs::path& f) { file(f / "pic", 0666, Owner::Root); },
         .outcome = Outcome::WriteError, .oldNames = {"pic"}, .mode = 0644, .entries = {"pic"},
         .duringWrite = [&](const fs::path& f) {
             Put(f / "racer", old_);
             ::rename((f / "racer").c_str(), (f / "pic").c_str());
         }},
        {.what = "a file of one name on a full disk", .by = By::Test, .rootOnly = true, .disk = Disk::Tmpfs,
         .make = [&](const fs::path& f) { file(f / "pic", 0640); Fill(f, kFull); },
         .outcome = Outcome::WriteError, .oldNames = {"pic"}, .entries = {"filler", "pic"}},
        {.what = "a file with two names on a full disk", .by = By::Test, .rootOnly = true, .disk = Disk::Tmpfs,
         .make = [&](const fs::path& f) { twoNames(f); Fill(f, kFull); },
         .outcome = Outcome::CreateError, .oldNames = {"pic", "other"}, .entries = {"filler", "other", "pic"}},
        {.what = "a file with two names on a full disk that reserves nothing ahead", .by = By::Test,
         .rootOnly = true, .disk = Disk::Ext2,
         .make = [&](const fs::path& f) { twoNames(f); Fill(f, kFull); },
         .outcome = Outcome::CreateError, .oldNames = {"pic", "other"},
         .entries = {"filler", "lost+found", "other", "pic"}},
        {.what = "a file with two names on a full disk that reserves part of the room before it fails",
         .by = By::Test, .rootOnly = true, .disk = Disk::Ext4,
         .make = [&](const fs::path& f) {
             twoNames(f);
             Fill(f, kFull);
             heldBefore = BytesHeld(f / "pic");
         },
         .outcome = Outcome::CreateError, .oldNames = {"pic", "other"},
         .entries = {"filler", "lost+found", "other", "pic"},
         .check = [&](const fs::path& f) {
             EXPECT_LE(BytesHeld(f / "pic"), heldBefore + 2048) << "blocks reserved for the bitmap are kept";
         }},
        {.what = "a file with two names on a disk with room that reserves nothing ahead", .by = By::Test,
         .rootOnly = true, .disk = Disk::Ext2, .make = twoNames,
         .newNames = {"pic", "other"}, .entries = {"lost+found", "other", "pic"}},
        {.what = "a file with two names on a disk of no set size", .by = By::Test, .rootOnly = true,
         .disk = Disk::Ramfs, .make = twoNames, .newNames = {"pic", "other"}, .entries = {"other", "pic"}},
    };

    SetInPlaceLockWait(lockWait);
    std::string notRun;
    int number = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string missing = row.rootOnly && !testing::RunningAsRoot() ? "needs root" : "";
        for (const Need need : row.needs)
            if (missing.empty()) missing = Missing(need);
        // Chroots and containers without mount rights have no namespace to mount in.
        if (missing.empty() && (row.disk != Disk::Ordinary || row.mountsOver)) OwnMountNamespace(missing);
        if (!missing.empty()) {
            notRun += std::string(notRun.empty() ? "" : "; ") + row.what + " (" + missing + ")";
            continue;
        }
        const fs::path folder = folder_ / std::to_string(++number);
        fs::create_directory(folder);
        std::optional<MountedDisk> disk;
        if (row.disk != Disk::Ordinary) {
            disk.emplace(folder, row.disk, folder_ / (std::to_string(number) + ".img"));
            ASSERT_TRUE(disk->mounted()) << disk->why();
        }
        own(folder, Owner::User);
        row.make(folder);
        const std::string name = (folder / row.save).string();

        // The test's reader holds the pipe open for writing too, so it never sees an end of file.
        int reader = row.reader == Reader::None ? -1 : open((folder / row.file).c_str(), O_RDWR | O_CLOEXEC);
        std::vector<std::uint8_t> read;
        std::thread reading;
        if (row.reader == Reader::Reads) reading = std::thread([&] { read = ReadPipe(reader, new_.size()); });
        bool started = false;
        std::size_t room = 1000;
        const WriteSome writeSome = [&](std::span<const std::uint8_t> bytes, const SystemWrite& write) -> long {
            if (!started && row.duringWrite) row.duringWrite(folder);
            started = true;
            if (row.reader == Reader::Leaves && reader >= 0) close(std::exchange(reader, -1));
            if (row.shortWrite) {
                if (room == 0) {
                    errno = ENOSPC;
                    return -1;
                }
                bytes = bytes.first(std::min(bytes.size(), std::exchange(room, 0)));
            }
            return write(bytes);
        };
        const auto save = [&]() -> std::string {
            try {
                WriteFileReplacing(name, new_, kHeader, writeSome);
                return "saved";
            } catch (const ActionError& e) {
                return e.message();
            }
        };
        const auto began = std::chrono::steady_clock::now();
        const std::string said = row.by == By::User ? testing::AsUnprivileged(save) : save();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        EXPECT_LT(seconds, 2.0) << "the save waited";
        if (reading.joinable()) reading.join();

        const std::string expected[] = {"saved", "ファイル " + name + " を作成できません",
                                        "ストリームへの書き込みエラー"};
        EXPECT_EQ(said, expected[static_cast<int>(row.outcome)]);
        for (const std::string& n : row.newNames) EXPECT_EQ(Holds(FileContent(folder / n)), "the new bytes") << n;
        for (const std::string& n : row.oldNames) EXPECT_EQ(Holds(FileContent(folder / n)), "the old bytes") << n;
        if (row.reader == Reader::Reads) {
            EXPECT_EQ(Holds(read), "the new bytes") << "what the pipe's reader got";
            char more;
            fcntl(reader, F_SETFL, O_NONBLOCK);
            EXPECT_EQ(::read(reader, &more, 1), -1) << "more than the bitmap came through";
        }
        if (row.reader == Reader::Holds) {
            char any;
            fcntl(reader, F_SETFL, O_NONBLOCK);
            EXPECT_EQ(::read(reader, &any, 1), -1) << "something came through";
        }
        if (reader >= 0) close(reader);
        struct stat st {};
        EXPECT_EQ(lstat((folder / row.file).c_str(), &st), 0) << row.file << " is gone";
        EXPECT_EQ(Octal(st.st_mode & S_IFMT), Octal(row.type)) << "type of " << row.file;
        EXPECT_EQ(Octal(st.st_mode & 07777), Octal(row.mode)) << "mode of " << row.file;
        const testing::Account owner = row.owner == Owner::User    ? testing::UnprivilegedAccount()
                                       : row.owner == Owner::Other ? daemon
                                                                   : testing::Account{0, 0};
        EXPECT_EQ(st.st_uid, owner.uid) << "owner of " << row.file;
        EXPECT_EQ(st.st_gid, owner.gid) << "group of " << row.file;
        for (const std::string& n : row.links) EXPECT_TRUE(fs::is_symlink(folder / n)) << n;
        if (row.check) row.check(folder);
        EXPECT_EQ(Entries(folder), row.entries);
        chmod(folder.c_str(), 0755);  // so that it can be removed
    }
    SetInPlaceLockWait(std::chrono::seconds(5));
    if (!notRun.empty()) GTEST_SKIP() << "rows not run: " << notRun;
}

}  // namespace
}  // namespace stereopair
