#include "export/record_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace stereopair {

namespace {

std::string Reason(const std::string& fileName, int error) { return fileName + ": " + std::strerror(error); }

}  // namespace

std::unique_ptr<RecordFile> RecordFile::Create(const std::string& fileName, std::string& whyNot) {
    // Opened as a plain create would, so links, pipes and devices work as
    // they do for any program writing there, and a protected file stays so.
    const int fd = open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        whyNot = Reason(fileName, errno);
        return nullptr;
    }
    return std::unique_ptr<RecordFile>(new RecordFile(fd, fileName));
}

RecordFile::~RecordFile() { close(fd_); }

bool RecordFile::writeLine(std::string_view line, std::string& whyNot) {
    std::string bytes(line);
    bytes += '\n';
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const ssize_t written = write(fd_, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            whyNot = Reason(fileName_, written < 0 ? errno : ENOSPC);
            return false;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace stereopair
