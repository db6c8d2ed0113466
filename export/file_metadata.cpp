/*
 * Takes a snapshot of an open file's stat record, inode flags and extended attributes, then puts
 * it on another descriptor in separate steps. read() has to come first, as the give steps work
 * only from what it stored. A give step that returns false may already have changed its target, so
 * the caller should abandon that file. The two free functions use no snapshot: one asks about a
 * folder, the other restores mode bits after a write in place.
 */
#include "export/file_metadata.h"

#include <fcntl.h>
#include <unistd.h>
#if STEREOPAIR_HAVE_XATTR
#include <sys/xattr.h>
#endif
#if STEREOPAIR_HAVE_INODE_FLAGS
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

#include <algorithm>
#include <cerrno>

namespace stereopair {

namespace {

#if STEREOPAIR_HAVE_XATTR
std::optional<std::vector<std::string>> AttributeNames(int fd) {
    for (;;) {
        const ssize_t size = flistxattr(fd, nullptr, 0);
        if (size < 0) {
            // A file system without attributes counts as an empty list, not a failure, so its
            // files can still be replaced.
            if (errno == ENOTSUP) return std::vector<std::string>{};
            return std::nullopt;
        }
        std::vector<char> list(static_cast<std::size_t>(size));
        // A call with size 0 would only ask for the size again, so an empty list skips it.
        const ssize_t got = size == 0 ? 0 : flistxattr(fd, list.data(), list.size());
        if (got < 0 && errno == ERANGE) continue;  // grew meanwhile
        if (got < 0) return std::nullopt;
        std::vector<std::string> names;
        // Names lie end to end, each closed by a NUL: for "user.a" and "user.bc" got is 15 and at
        // goes 0, 7, 15.
        for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
            names.emplace_back(list.data() + at);
            at += names.back().size() + 1;
        }
        return names;
    }
}
#endif

#if STEREOPAIR_HAVE_INODE_FLAGS
// Flags that say how to keep a file rather than what it holds, and that its
// owner may set: secure deletion, undeletable, compressed, synchronous, no
// dump, no access time, data journalling, no tail merging, no copy on write,
// no compression.
constexpr int kKeptFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL | FS_NOATIME_FL |
                           FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_NOCOW_FL | FS_NOCOMP_FL;
#endif

}  // namespace

// Where the system has no extended attribute calls, or no inode flags, there
// is nothing of them to read or give: a replaced file keeps its owner, group
// and mode only.
bool FileMetadata::read(int fd, const struct stat& about) {
    about_ = about;
    attributes_.clear();
    flags_.reset();
#if STEREOPAIR_HAVE_INODE_FLAGS
    int flags = 0;
    // A refused call leaves flags_ empty and read() still succeeds; giveFlags then has nothing to
    // do.
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) flags_ = flags;
#endif
#if STEREOPAIR_HAVE_XATTR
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
            // The value may have shrunk between the two calls, so only the bytes really read are
            // kept.
            value.resize(static_cast<std::size_t>(got));
            attributes_.emplace_back(name, std::move(value));
            break;
        }
    }
#else
    (void)fd;
#endif
    return true;
}

bool FileMetadata::giveOwner(int fd) const {
    struct stat made {};
    if (fstat(fd, &made) != 0) return false;
    return (made.st_uid == about_.st_uid && made.st_gid == about_.st_gid) ||
           fchown(fd, about_.st_uid, about_.st_gid) == 0;
}

bool FileMetadata::giveFlags([[maybe_unused]] int fd) const {
#if STEREOPAIR_HAVE_INODE_FLAGS
    if (!flags_) return true;
    const int old = *flags_;
    int made = 0;
    // A target without flags is good enough only if the old file had none of the kept ones set.
    if (ioctl(fd, FS_IOC_GETFLAGS, &made) != 0) return (old & kKeptFlags) == 0;
    // Bits outside the mask stay as the new file got them: with mask 0110, made 1010 and old 0101,
    // wanted is 1100.
    int wanted = (made & ~kKeptFlags) | (old & kKeptFlags);
    if (wanted == made) return true;
    if (ioctl(fd, FS_IOC_SETFLAGS, &wanted) != 0) return false;
    // Read back because a file system may accept the call yet drop a flag.
    return ioctl(fd, FS_IOC_GETFLAGS, &made) == 0 && (made & kKeptFlags) == (old & kKeptFlags);
#else
    return true;
#endif
}

bool FileMetadata::giveModeAndAttributes(int fd) const {
    if (fchmod(fd, about_.st_mode & 07777) != 0) return false;
#if STEREOPAIR_HAVE_XATTR
    const auto own = AttributeNames(fd);  // a folder's default ACL, say
    if (!own) return false;
    for (const std::string& name : *own) {
        const bool kept =
            std::any_of(attributes_.begin(), attributes_.end(), [&](const auto& a) { return a.first == name; });
        // Shared names stay, since the loop below overwrites their values.
        if (!kept && fremovexattr(fd, name.c_str()) != 0) return false;
    }
    for (const auto& [name, value] : attributes_)
        if (fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return false;
#endif
    return true;
}

bool AppendOnlyFolder([[maybe_unused]] int folder) {
#if STEREOPAIR_HAVE_STATX
    struct statx about {};
    if (statx(folder, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &about) != 0) return false;
    // The mask tells whether the file system reports this attribute at all; without it a clear bit
    // proves nothing.
    return (about.stx_attributes_mask & STATX_ATTR_APPEND) && (about.stx_attributes & STATX_ATTR_APPEND);
#elif defined(UF_APPEND) && defined(SF_APPEND)
    struct stat about {};
    return fstat(folder, &about) == 0 && (about.st_flags & (UF_APPEND | SF_APPEND));
#else
    return false;
#endif
}

void KeepSetIdBits(int fd, const struct stat& before) {
    if (!(before.st_mode & (S_ISUID | S_ISGID))) return;
    struct stat now {};
    // Mode 04755 that a write turned into 0755 becomes 04755 again, but only for a file the
    // effective user owns.
    if (fstat(fd, &now) == 0 && (now.st_mode & 07777) != (before.st_mode & 07777) && now.st_uid == geteuid())
        fchmod(fd, before.st_mode & 07777);
}

}  // namespace stereopair
