#pragma once

#include <sys/types.h>

#include <string>

#include "export/descriptor.h"

namespace stereopair {

// A new file in a folder, written before it takes its place there. Unnamed
// where the system can link such a file in afterwards (O_TMPFILE), so that
// nothing is left behind whatever ends the process; otherwise under a
// temporary name `.stereopair-PID-N.tmp`, which every signal that would end
// the process (SIGTERM, SIGINT, SIGHUP, SIGXCPU, SIGALRM, SIGUSR1, the
// real-time ones, ...: where nothing else handles it) removes before the
// process ends as the signal would end it, and which goes with this object.
// SIGKILL cannot be caught: a temporary name can outlive it.
class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Makes the file, open for writing, with `mode` (less the umask). False,
    // with errno set, when it cannot be made.
    bool create(int folder, mode_t mode);
    int fd() const { return fd_.get(); }
    // Whether it has a temporary name now (where there are no unnamed files).
    bool named() const { return !name_.empty(); }

    // Takes `name`, which must be free: false, with errno EEXIST, when
    // something has it meanwhile, or with another errno when it cannot.
    bool linkAs(const std::string& name);
    // Gives an unnamed file a temporary name, from which it can be renamed
    // over another file. False, with errno set, when it cannot.
    bool takeTemporaryName();
    // Takes the place of `name`, whatever has it, from the temporary name.
    // False, with errno set and nothing changed, when it cannot (EBUSY for a
    // name something is mounted on).
    bool replace(const std::string& name);
    // False when the system reports a late write error.
    bool close() { return fd_.close(); }

private:
    void forgetName();

    int folder_ = -1;
    Descriptor fd_;
    std::string name_;  // the temporary name; empty while unnamed or once placed
    int slot_ = -1;     // where the signal handlers find the name
};

}  // namespace stereopair
