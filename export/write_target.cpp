#include "export/write_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if STEREOPAIR_HAVE_PROC_LINKS
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <cerrno>
#include <deque>
#include <string_view>
#include <vector>

namespace stereopair {

namespace {

constexpr int kMostLinks = 40;  // as the kernel allows in one walk

// The path's components in order; the path ends in a folder when it ends in
// "/" (or "/." or "/..").
std::deque<std::string> Components(std::string_view path, bool& endsInFolder) {
    std::deque<std::string> parts;
    endsInFolder = path.ends_with('/');
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        if (!part.empty()) parts.emplace_back(part);
        path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    }
    return parts;
}

// Folders are held to work in, never read: O_PATH needs no right to read
// them. Elsewhere O_SEARCH, or reading, which a folder one may only search
// does not give.
#if STEREOPAIR_HAVE_O_PATH
constexpr int kFolderAccess = O_PATH;
#elif defined(O_SEARCH)
constexpr int kFolderAccess = O_SEARCH;
#else
constexpr int kFolderAccess = O_RDONLY;
#endif

Descriptor OpenFolder(int at, const char* name, bool follow = false) {
    return Descriptor(openat(at, name, kFolderAccess | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW)));
}

bool MayFollow(const struct stat& link, int folder) {
    struct stat shared {};
    if (fstat(folder, &shared) != 0) return false;
    if (!(shared.st_mode & S_ISVTX) || !(shared.st_mode & S_IWOTH)) return true;
    return link.st_uid == geteuid() || link.st_uid == shared.st_uid;
}

// /proc's links (a descriptor's file, a process's folder) name files that
// may have no name anywhere else: a pipe, a deleted file. Where /proc cannot
// be told apart, its links are walked as text like any other.
bool InProc([[maybe_unused]] int folder) {
#if STEREOPAIR_HAVE_PROC_LINKS
    struct statfs about {};
    return fstatfs(folder, &about) == 0 && about.f_type == PROC_SUPER_MAGIC;
#else
    return false;
#endif
}

// The text of the link `name` in `folder`, whatever its length.
bool ReadLink(int folder, const std::string& name, std::string& to) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
        if (length < 0) return false;
        if (static_cast<std::size_t>(length) < buffer.size()) {
            to.assign(buffer.data(), static_cast<std::size_t>(length));
            return !to.empty() || (errno = ENOENT, false);
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

bool PlantedInSharedFolder(int folder, const struct stat& entry) {
    if (!S_ISREG(entry.st_mode) && !S_ISFIFO(entry.st_mode)) return false;
    struct stat shared {};
    if (fstat(folder, &shared) != 0) return true;
    if (!(shared.st_mode & S_ISVTX) || !(shared.st_mode & (S_IWGRP | S_IWOTH))) return false;
    return entry.st_uid != geteuid() && entry.st_uid != shared.st_uid;
}

bool ResolveWriteTarget(const std::string& path, WriteTarget& target) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    bool endsInFolder = false;
    std::deque<std::string> rest = Components(path, endsInFolder);
    Descriptor folder = OpenFolder(AT_FDCWD, path.front() == '/' ? "/" : ".");
    if (!folder) return false;
    int links = 0;
    while (!rest.empty()) {
        std::string part = std::move(rest.front());
        rest.pop_front();
        const bool last = rest.empty();
        if (part == "." || part == "..") {
            if (last) {
                errno = EISDIR;
                return false;
            }
            if (part == "..") {
                folder = OpenFolder(folder.get(), "..");
                if (!folder) return false;
            }
            continue;
        }
        struct stat entry {};
        if (fstatat(folder.get(), part.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT || !last || endsInFolder) return false;
            target = {std::move(folder), std::move(part)};
            return true;
        }
        if (S_ISLNK(entry.st_mode)) {
            if (++links > kMostLinks) {
                errno = ELOOP;
                return false;
            }
            if (!MayFollow(entry, folder.get())) {
                errno = EACCES;
                return false;
            }
            if (InProc(folder.get())) {
                if (last && !endsInFolder) {
                    target = {std::move(folder), std::move(part), true};
                    return true;
                }
                folder = OpenFolder(folder.get(), part.c_str(), true);
                if (!folder) return false;
                if (last) {
                    errno = EISDIR;
                    return false;
                }
                continue;
            }
            std::string to;
            if (!ReadLink(folder.get(), part, to)) return false;
            bool linkEndsInFolder = false;
            std::deque<std::string> linked = Components(to, linkEndsInFolder);
            if (last) endsInFolder = endsInFolder || linkEndsInFolder;
            else if (linkEndsInFolder) linked.emplace_back(".");  // harmless: a folder is needed here anyway
            if (to.front() == '/') {
                folder = OpenFolder(AT_FDCWD, "/");
                if (!folder) return false;
            }
            rest.insert(rest.begin(), linked.begin(), linked.end());
            if (rest.empty()) {  // a link to "/"
                errno = EISDIR;
                return false;
            }
            continue;
        }
        if (last) {
            if (S_ISDIR(entry.st_mode)) {
                errno = EISDIR;
                return false;
            }
            if (endsInFolder) {
                errno = ENOTDIR;
                return false;
            }
            target = {std::move(folder), std::move(part)};
            return true;
        }
        folder = OpenFolder(folder.get(), part.c_str());
        if (!folder) return false;
    }
    errno = EISDIR;  // the path was "/" or only "." and ".."
    return false;
}

}  // namespace stereopair
