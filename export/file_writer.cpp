#include "file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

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

// Where the bytes must land: the file a symbolic link points to, else the name itself.
std::string ResolvedTarget(const std::string& fileName) {
    struct stat link {};
    if (lstat(fileName.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return fileName;
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(fileName.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : fileName;
}

// A new file beside the target, made with the permissions a plain create
// would give (0666 less the umask), or the target's own when it exists.
int OpenTemporary(const std::string& target, std::string& temporaryName) {
    const std::string prefix = FolderOf(target) + "/.stereopair-" + std::to_string(getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        static unsigned counter = 0;
        temporaryName = prefix + std::to_string(counter++) + ".tmp";
        const int fd = open(temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            struct stat existing {};
            if (stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
                fchmod(fd, existing.st_mode & 07777);
            return fd;
        }
        if (errno != EEXIST) break;
    }
    return -1;
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes, const WriteSome& writeSome) {
    while (!bytes.empty()) {
        const long written = writeSome ? writeSome(fd, bytes.data(), bytes.size())
                                       : static_cast<long>(::write(fd, bytes.data(), bytes.size()));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

FileCreateError::FileCreateError(std::string_view fileName) : ActionError(CreateMessage(fileName)) {}

StreamWriteError::StreamWriteError() : ActionError("ストリームへの書き込みエラー") {}

void WriteFileReplacing(const std::string& fileName, std::span<const std::uint8_t> bytes, const WriteSome& writeSome) {
    const std::string target = ResolvedTarget(fileName);
    std::string temporaryName;
    const int fd = OpenTemporary(target, temporaryName);
    if (fd < 0) throw FileCreateError(fileName);

    const bool written = WriteAll(fd, bytes, writeSome) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (!written || !closed) {
        unlink(temporaryName.c_str());
        throw StreamWriteError();
    }
    if (rename(temporaryName.c_str(), target.c_str()) != 0) {
        unlink(temporaryName.c_str());
        throw FileCreateError(fileName);
    }
}

}  // namespace stereopair
