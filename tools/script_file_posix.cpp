/*
 * Serves script reading with plain descriptor calls. A script that ReadAgainStart finds to be no
 * regular file can be read once with ReadScriptBytes, kept with WriteScriptCopy and read again at
 * offsets from the copy. Failed calls pass errno through to the caller.
 */
#include "tools/script_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "stimulus/errors.h"

namespace stereopair {

void ScriptFile::close() {
    if (native_ != kNone) ::close(static_cast<int>(native_));
    native_ = kNone;
}

ScriptFile OpenScriptFile(const std::string& name) {
    // Standard input is duplicated, to 3 or above, so closing the ScriptFile leaves descriptor 0
    // open.
    const int fd = name == "-" ? fcntl(0, F_DUPFD_CLOEXEC, 3) : open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    return fd < 0 ? ScriptFile() : ScriptFile(fd);
}

std::int64_t ReadAgainStart(const ScriptFile& file) {
    const int fd = static_cast<int>(file.get());
    struct stat status {};
    // The current position, not 0: redirected input may already be partly read.
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) return lseek(fd, 0, SEEK_CUR);
    return -1;
}

long ReadScriptBytes(const ScriptFile& file, char* data, std::size_t size) {
    return static_cast<long>(read(static_cast<int>(file.get()), data, size));
}

long ReadScriptBytesAt(const ScriptFile& file, char* data, std::size_t size, std::int64_t offset) {
    return static_cast<long>(pread(static_cast<int>(file.get()), data, size, static_cast<off_t>(offset)));
}

ScriptFile MakeScriptCopy(std::string& whyNot) {
    const char* const set = std::getenv("TMPDIR");
    const std::string folder = set && *set ? set : "/tmp";
#ifdef O_TMPFILE
    // Where the folder's file system refuses O_TMPFILE, the named file below is tried.
    if (const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); fd >= 0) return ScriptFile(fd);
#endif
    std::string name = folder + "/stereopair-script-XXXXXX";
    // Fills in the X's within name, which unlink then needs.
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        whyNot = "cannot make a file in " + PrintableText(folder) + ": " + std::strerror(errno);
        return {};
    }
    unlink(name.c_str());
    return ScriptFile(fd);
}

bool WriteScriptCopy(const ScriptFile& copy, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = write(static_cast<int>(copy.get()), bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // A write of 0 bytes sets no errno, so one is given here.
            if (put == 0) errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

}  // namespace stereopair
