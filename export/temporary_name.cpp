#include "export/temporary_name.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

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
    int folder = -1;
    char name[64] = {};
};
std::array<Slot, 32> g_slots;

constexpr int kCleanedSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void RemoveTemporariesAndEnd(int signal) {
    const int saved = errno;
    for (Slot& slot : g_slots)
        if (slot.state.load(std::memory_order_acquire) == Slot::Armed) unlinkat(slot.folder, slot.name, 0);
    errno = saved;
    // SA_RESETHAND has put the default action back; it ends the process once
    // this handler returns, as the signal would have without it.
    raise(signal);
}

// Only where the signal would end the process anyway: a handler of the
// program's own (Python's for SIGINT, say) is left alone.
void InstallHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signal : kCleanedSignals) {
            struct sigaction current {};
            if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
                (current.sa_flags & SA_SIGINFO))
                continue;
            struct sigaction cleaning {};
            cleaning.sa_handler = RemoveTemporariesAndEnd;
            sigemptyset(&cleaning.sa_mask);
            cleaning.sa_flags = SA_RESETHAND;
            sigaction(signal, &cleaning, nullptr);
        }
    });
}

std::string FreshName() {
    static std::atomic<unsigned> counter{0};
    return ".stereopair-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
}

}  // namespace

TemporaryName::TemporaryName(int folder) : folder_(folder), name_(FreshName()) {
    InstallHandlers();
    for (int i = 0; i < static_cast<int>(g_slots.size()); ++i) {
        int expected = Slot::Free;
        Slot& slot = g_slots[static_cast<std::size_t>(i)];
        if (!slot.state.compare_exchange_strong(expected, Slot::Taken, std::memory_order_acquire)) continue;
        slot.folder = folder;
        std::memset(slot.name, 0, sizeof slot.name);
        std::memcpy(slot.name, name_.data(), std::min(name_.size(), sizeof slot.name - 1));
        slot.state.store(Slot::Armed, std::memory_order_release);
        slot_ = i;
        break;
    }
    // With every slot taken (32 saves at once) the name goes unwatched: a
    // signal at the wrong moment could then leave it behind.
}

TemporaryName::~TemporaryName() { remove(); }

void TemporaryName::remove() {
    if (live_) unlinkat(folder_, name_.c_str(), 0);
    release();
}

void TemporaryName::release() {
    live_ = false;
    if (slot_ < 0) return;
    g_slots[static_cast<std::size_t>(slot_)].state.store(Slot::Free, std::memory_order_release);
    slot_ = -1;
}

}  // namespace stereopair
