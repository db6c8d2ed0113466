#include "export/temporary_file.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace stereopair {

namespace {

// What the signal handler may read: fixed storage, each slot published
// through its state once its folder and name are in place.
struct Slot {
    enum State : int { Free, Taken, Armed };
    std::atomic<int> state{Free};
    pid_t owner = 0;  // a forked child inherits the slots, not the files
    int folder = -1;
    char name[64] = {};
};
std::array<Slot, 32> g_slots;

// Every signal whose default action ends the process (dumping its core, for
// some): each would leave a temporary name behind.
constexpr int kEndingSignals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,
    SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

extern "C" void RemoveTemporariesAndEnd(int signal) {
    const int saved = errno;
    const pid_t self = getpid();
    for (Slot& slot : g_slots)
        if (slot.state.load(std::memory_order_acquire) == Slot::Armed && slot.owner == self)
            unlinkat(slot.folder, slot.name, 0);
    errno = saved;
    // SA_RESETHAND has put the default action back; it ends the process once
    // this handler returns, as the signal would have without it.
    raise(signal);
}

// Only where the signal would end the process anyway: a handler of the
// program's own (Python's for SIGINT, say) is left alone.
void InstallHandler(int signal) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL || (current.sa_flags & SA_SIGINFO))
        return;
    struct sigaction cleaning {};
    cleaning.sa_handler = RemoveTemporariesAndEnd;
    sigemptyset(&cleaning.sa_mask);
    cleaning.sa_flags = SA_RESETHAND;
    sigaction(signal, &cleaning, nullptr);
}

void InstallHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signal : kEndingSignals) InstallHandler(signal);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
        for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) InstallHandler(signal);
#endif
    });
}

// With every slot taken (32 saves at once) the name goes unwatched: a signal
// at the wrong moment could then leave it behind.
int Watch(int folder, const std::string& name) {
    InstallHandlers();
    for (int i = 0; i < static_cast<int>(g_slots.size()); ++i) {
        int expected = Slot::Free;
        Slot& slot = g_slots[static_cast<std::size_t>(i)];
        if (!slot.state.compare_exchange_strong(expected, Slot::Taken, std::memory_order_acquire)) continue;
        slot.owner = getpid();
        slot.folder = folder;
        std::memset(slot.name, 0, sizeof slot.name);
        std::memcpy(slot.name, name.data(), std::min(name.size(), sizeof slot.name - 1));
        slot.state.store(Slot::Armed, std::memory_order_release);
        return i;
    }
    return -1;
}

void Unwatch(int slot) {
    if (slot >= 0) g_slots[static_cast<std::size_t>(slot)].state.store(Slot::Free, std::memory_order_release);
}

std::string FreshName() {
    static std::atomic<unsigned> counter{0};
    return ".stereopair-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
}

constexpr int kAttempts = 100;  // fresh names tried before giving up

#if STEREOPAIR_HAVE_O_TMPFILE
// Linking an unnamed file in takes /proc (or, without it, the right to read
// any file, which root has). Asked each time: a forked child may have
// dropped root or lost /proc since.
bool CanLinkUnnamed() { return geteuid() == 0 || access("/proc/self/fd", X_OK) == 0; }

bool LinkUnnamed(int fd, int folder, const std::string& name) {
    if (geteuid() == 0 && linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}
#endif

// Renames without replacing anything: false with EEXIST when `to` exists.
bool RenameNoReplace(int folder, const std::string& from, const std::string& to) {
#if STEREOPAIR_HAVE_RENAMEAT2
    if (renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;  // else a file system without it
#endif
    // A second name, then the first one gone: a link never replaces anything.
    if (linkat(folder, from.c_str(), folder, to.c_str(), 0) == 0) {
        unlinkat(folder, from.c_str(), 0);
        return true;
    }
    if (errno == EEXIST) return false;
    // A file system without links: only a rename, which could replace a
    // file that took the name this very moment, is left.
    return renameat(folder, from.c_str(), folder, to.c_str()) == 0;
}

}  // namespace

TemporaryFile::~TemporaryFile() {
    if (!name_.empty()) unlinkat(folder_, name_.c_str(), 0);
    forgetName();
}

void TemporaryFile::forgetName() {
    Unwatch(slot_);
    slot_ = -1;
    name_.clear();
}

bool TemporaryFile::create(int folder, mode_t mode) {
    folder_ = folder;
#if STEREOPAIR_HAVE_O_TMPFILE
    if (CanLinkUnnamed()) {
        fd_ = Descriptor(openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (fd_) return true;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    }
#endif
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::string name = FreshName();
        const int slot = Watch(folder, name);
        fd_ = Descriptor(openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (fd_) {
            name_ = name;
            slot_ = slot;
            return true;
        }
        const int error = errno;
        Unwatch(slot);  // whatever has that name is not ours
        if (error != EEXIST) {
            errno = error;
            return false;
        }
    }
    return false;
}

bool TemporaryFile::takeTemporaryName() {
    if (!name_.empty()) return true;
#if STEREOPAIR_HAVE_O_TMPFILE
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::string name = FreshName();
        const int slot = Watch(folder_, name);
        if (LinkUnnamed(fd_.get(), folder_, name)) {
            name_ = name;
            slot_ = slot;
            return true;
        }
        const int error = errno;
        Unwatch(slot);
        if (error != EEXIST) {
            errno = error;
            return false;
        }
    }
#endif
    errno = EEXIST;
    return false;
}

bool TemporaryFile::linkAs(const std::string& name) {
#if STEREOPAIR_HAVE_O_TMPFILE
    if (name_.empty()) return LinkUnnamed(fd_.get(), folder_, name);
#endif
    if (!RenameNoReplace(folder_, name_, name)) return false;
    forgetName();
    return true;
}

bool TemporaryFile::replace(const std::string& name) {
    if (name_.empty()) {
        errno = EINVAL;
        return false;
    }
    if (renameat(folder_, name_.c_str(), folder_, name.c_str()) != 0) return false;
    forgetName();
    return true;
}

}  // namespace stereopair
