#include "export/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "export/sigpipe_held.h"
#include "export/write_target.h"

namespace stereopair {

namespace {

std::string Reason(const std::string& fileName, int error) { return fileName + ": " + std::strerror(error); }

}  // namespace

std::unique_ptr<RecordFile> RecordFile::Create(const std::string& fileName, std::string& whyNot) {
    // Opened as a plain create would, so pipes and devices work as they do for
    // any program writing there (/dev/stdout too) and a protected file stays
    // so, but through the same walk and rules as a save: another user's link
    // or file in /tmp is not followed or written.
    // Without waiting: a pipe nobody reads fails at once instead of hanging.
    int error = ELOOP;
    for (int attempt = 0; attempt < 8; ++attempt) {
        WriteTarget target;
        if (!ResolveWriteTarget(fileName, target)) {
            error = errno;
            break;
        }
        // Emptied only once it is known not to be another user's file planted in a shared folder.
        Descriptor fd(openat(target.folder.get(), target.name.c_str(),
                             O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                                 (target.throughDescriptor ? 0 : O_NOFOLLOW),
                             0666));
        error = errno;
        if (!fd && error == ELOOP) continue;  // a link took the name's place
        if (!fd) break;
        struct stat file {};
        if (fstat(fd.get(), &file) != 0) {
            error = errno;
            break;
        }
        if (!target.throughDescriptor && PlantedInSharedFolder(target.folder.get(), file)) {
            error = EACCES;
            break;
        }
        const int flags = fcntl(fd.get(), F_GETFL);
        if ((S_ISREG(file.st_mode) && ftruncate(fd.get(), 0) != 0) || flags < 0 ||
            fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
            error = errno;
            break;
        }
        return std::unique_ptr<RecordFile>(new RecordFile(fd.release(), fileName, S_ISREG(file.st_mode)));
    }
    whyNot = Reason(fileName, error);
    return nullptr;
}

RecordFile::~RecordFile() { close(fd_); }

bool RecordFile::writeLine(std::string_view line, std::string& whyNot) {
    std::string bytes(line);
    bytes += '\n';
    std::string_view rest = bytes;
    SigpipeHeld held;
    while (!rest.empty()) {
        const ssize_t written = write(fd_, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            const int error = written < 0 ? errno : ENOSPC;
            // A line is whole or absent: half a line could name another file
            // than the one saved, and the replay would write it.
            if (regular_ && ftruncate(fd_, whole_) == 0) lseek(fd_, whole_, SEEK_SET);
            whyNot = Reason(fileName_, error);
            return false;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    whole_ += static_cast<off_t>(bytes.size());
    return true;
}

}  // namespace stereopair
