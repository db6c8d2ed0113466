#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <signal.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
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
#include <tuple>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "export/file_writer.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "support/unprivileged.h"

namespace stereopair {
namespace {

namespace fs = std::filesystem;

using testing::FileContent;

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

long long BytesHeld(const fs::path& file) {
    struct stat st {};
    return stat(file.c_str(), &st) == 0 ? static_cast<long long>(st.st_blocks) * 512 : -1;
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
    const std::vector<std::uint8_t> new_ = std::vector<std::uint8_t>(360054, 0x5C);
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
        WriteFileReplacing(target, new_);
        EXPECT_EQ(FileContent(target), new_) << name;
        Put(target, old_);
        WriteFileReplacing(target, new_);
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
    WriteFileReplacing(folder_ / "link.bmp", new_);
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
            WriteFileReplacing(name, new_);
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
    WriteFileReplacing(name, new_);
    EXPECT_EQ(Holds(FileContent(name)), "the new bytes");
    struct stat before {}, after {};
    ASSERT_EQ(stat(name.c_str(), &before), 0);
    WriteFileReplacing(name, old_);
    ASSERT_EQ(stat(name.c_str(), &after), 0);
    EXPECT_EQ(Holds(FileContent(name)), "the old bytes");
    EXPECT_NE(before.st_ino, after.st_ino) << "replaced whole, not written in place";
    EXPECT_EQ(Entries(folder).size(), 1u) << "nothing left beside it";
}

// A replaced entry keeps the old file whole; a file written in place (here one
// with two names) holds the bytes written so far and nothing of the old after them.
TEST_F(FileWriterTest, ShortWriteKeepsTheOldFileOrWhatWasWrittenInPlace) {
    const fs::path single = folder_ / "full disk.bmp";
    const fs::path shared = folder_ / "two names.bmp";
    Put(shared, old_);
    fs::create_hard_link(shared, folder_ / "second name.bmp");
    struct Limit {
        long first;  // what the first write call returns
        int error;
    };
    for (const Limit limit : {Limit{151552, 0}, Limit{-1, ENOSPC}, Limit{0, 0}}) {
        SCOPED_TRACE(limit.first);
        Put(single, old_);
        Put(shared, old_);
        for (const fs::path& target : {single, shared}) {
            int calls = 0;
            const WriteSome fillsUp = [&](int fd, const void* data, std::size_t size) -> long {
                if (calls++ == 0 && limit.first > 0)
                    return ::write(fd, data, std::min<std::size_t>(size, static_cast<std::size_t>(limit.first)));
                errno = limit.error;
                return limit.first > 0 ? 0 : limit.first;
            };
            try {
                WriteFileReplacing(target, new_, fillsUp);
                ADD_FAILURE() << "no error for " << target;
            } catch (const StreamWriteError& e) {
                EXPECT_EQ(e.message(), "ストリームへの書き込みエラー");
            }
        }
        EXPECT_EQ(Holds(FileContent(single)), "the old bytes");
        const std::vector<std::uint8_t> written(new_.begin(), new_.begin() + std::max(limit.first, 0L));
        EXPECT_TRUE(FileContent(shared) == written) << Holds(FileContent(shared));
        EXPECT_TRUE(FileContent(folder_ / "second name.bmp") == written);
        EXPECT_EQ(Entries(), (std::vector<std::string>{"full disk.bmp", "second name.bmp", "two names.bmp"}));
    }
}

// Where temporary files come from in a child that saves: unnamed files, or,
// with no /proc and no root to link an unnamed file with, named ones.
enum class Temporaries { Unnamed, Named };

std::string SignalName(int signal) { return sigabbrev_np(signal); }

// Starts `body` in a child process, as nobody under root; its pid.
pid_t StartChild(Temporaries temporaries, const std::function<void()>& body) {
    const pid_t child = fork();
    if (child == 0) {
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
// the unnamed file holds). An existing file keeps its old content.
TEST_F(FileWriterTest, ASaveEndedByASignalLeavesNothingBehind) {
    if (!testing::RunningAsRoot()) GTEST_SKIP() << "needs root for a mount namespace without /proc";
    testing::GiveToUnprivileged(folder_);
    for (const Temporaries temporaries : {Temporaries::Unnamed, Temporaries::Named}) {
        for (const int signal : {SIGKILL, SIGTERM, SIGINT, SIGHUP}) {
            if (signal == SIGKILL && temporaries == Temporaries::Named) continue;
            for (const bool existing : {false, true}) {
                SCOPED_TRACE(SignalName(signal) + (temporaries == Temporaries::Named ? ", named" : ", unnamed") +
                             (existing ? ", over a file" : ", a new file"));
                const fs::path target = folder_ / "pic";
                fs::remove(target);
                if (existing) {
                    Put(target, old_);
                    testing::GiveToUnprivileged(target);
                }
                const int status = InChild(temporaries, [&] {
                    const WriteSome halfThenSignal = [&](int fd, const void* data, std::size_t size) -> long {
                        const long written = ::write(fd, data, size / 2);
                        kill(getpid(), signal);
                        return written;
                    };
                    WriteFileReplacing(target, new_, halfThenSignal);
                });
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << HowItEnded(status);
                EXPECT_EQ(Entries(), existing ? std::vector<std::string>{"pic"} : std::vector<std::string>{});
                if (existing) {
                    EXPECT_EQ(Holds(FileContent(target)), "the old bytes");
                }
            }
        }
    }
}

// The same at any moment: a child saves again and again until a signal ends
// it after a random wait. The file is always whole; the handled signals leave
// nothing else. SIGKILL can still strike between an unnamed file taking a
// temporary name and that name taking the file's place, a few microseconds in
// a save; those runs are counted, not failed. STEREOPAIR_SIGNAL_RUNS sets the
// runs per signal (10 by default).
TEST_F(FileWriterTest, SavesEndedBySignalsAtRandomMomentsLeaveTheFileWhole) {
    if (!testing::RunningAsRoot()) GTEST_SKIP() << "needs root for a mount namespace without /proc";
    const char* runsSet = std::getenv("STEREOPAIR_SIGNAL_RUNS");
    const int runs = runsSet ? std::atoi(runsSet) : 10;
    const std::vector<std::uint8_t> other(new_.size(), 0x3D);
    testing::GiveToUnprivileged(folder_);
    const fs::path target = folder_ / "pic";
    std::mt19937 random(20261215);
    for (const Temporaries temporaries : {Temporaries::Unnamed, Temporaries::Named}) {
        for (const int signal : {SIGKILL, SIGTERM, SIGINT, SIGHUP}) {
            const std::string what =
                SignalName(signal) + (temporaries == Temporaries::Named ? ", named temporaries" : ", unnamed");
            SCOPED_TRACE(what);
            int strays = 0, broken = 0;
            for (int run = 0; run < runs; ++run) {
                Put(target, old_);
                testing::GiveToUnprivileged(target);
                const pid_t child = StartChild(temporaries, [&] {
                    for (int i = 0;; ++i) {
                        try {
                            WriteFileReplacing(target, i % 2 ? new_ : other);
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
                broken += !(content == old_ || content == new_ || content == other);
                const std::size_t entries = Entries().size();
                strays += static_cast<int>(entries) - 1;
                for (const std::string& name : Entries())
                    if (name != "pic") fs::remove(folder_ / name);
            }
            EXPECT_EQ(broken, 0) << "runs that left the file not whole";
            if (signal != SIGKILL) {
                EXPECT_EQ(strays, 0) << "files left behind";
            }
            std::cout << what << ": " << runs << " runs, " << strays << " files left behind, " << broken
                      << " files not whole\n";
        }
    }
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
                        WriteFileReplacing(target, mine);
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
                    WriteFileReplacing(folder / "pic", new_);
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
    enum class Reader { None, Reads, Leaves };  // a named pipe's reader
    enum class Outcome { Saved, CreateError, WriteError };
    struct Row {
        const char* what;
        By by = By::User;
        bool rootOnly = false;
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
        {.what = "a file with an ACL and a user attribute keeps them, and its group bits",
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
        {.what = "a file without an ACL in a folder with a default ACL gets none",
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
        {.what = "a file in an append-only folder is written in place", .rootOnly = true,
         .make = [&](const fs::path& f) {
             file(f / "pic", 0640);
             SetAppendOnly(f, true);
         },
         .newNames = {"pic"}, .entries = {"pic"}, .check = [&](const fs::path& f) { SetAppendOnly(f, false); }},
        {.what = "a new file whose write falls short in an append-only folder leaves nothing", .rootOnly = true,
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

    std::string notRun;
    int number = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.rootOnly && !testing::RunningAsRoot()) {
            notRun += std::string(notRun.empty() ? "" : "; ") + row.what;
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
        const WriteSome writeSome = [&](int fd, const void* data, std::size_t size) -> long {
            if (!started && row.duringWrite) row.duringWrite(folder);
            started = true;
            if (row.reader == Reader::Leaves && reader >= 0) close(std::exchange(reader, -1));
            if (row.shortWrite) {
                if (room == 0) {
                    errno = ENOSPC;
                    return -1;
                }
                size = std::min(size, std::exchange(room, 0));
            }
            return ::write(fd, data, size);
        };
        const auto save = [&]() -> std::string {
            try {
                WriteFileReplacing(name, new_, writeSome);
                return "saved";
            } catch (const ActionError& e) {
                return e.message();
            }
        };
        const std::string said = row.by == By::User ? testing::AsUnprivileged(save) : save();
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
    if (!notRun.empty()) GTEST_SKIP() << "rows that need root were not run: " << notRun;
}

}  // namespace
}  // namespace stereopair
