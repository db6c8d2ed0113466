#pragma once

// Threads, the GIL, fork and the interpreter's exit, for the sessions and
// the arrays: the locks and their rules, kept apart from what is locked.

#include <pybind11/pybind11.h>

#include <atomic>

namespace stereopair::python {

namespace py = pybind11;

// A lock held in one word, so that a child process can let it go: after
// fork, the thread that held it does not exist there.
class Lock {
public:
    void lock() {
        while (held_.exchange(1, std::memory_order_acquire) != 0) held_.wait(1, std::memory_order_relaxed);
    }
    bool try_lock() { return held_.exchange(1, std::memory_order_acquire) == 0; }
    void unlock() {
        held_.store(0, std::memory_order_release);
        held_.notify_one();
    }
    void forget() { held_.store(0, std::memory_order_relaxed); }  // in a child of fork only

private:
    std::atomic<int> held_{0};
};

// The GIL let go for as long as this lives, for work that touches no Python
// object. Once the interpreter closes, it is kept instead; a thread that let
// it go before then never takes it back, but waits here for the process to
// end, as the interpreter would have ended it.
class GilFree {
public:
    GilFree();
    ~GilFree();
    GilFree(const GilFree&) = delete;
    GilFree& operator=(const GilFree&) = delete;

private:
    const bool released_;
    union {
        py::gil_scoped_release release_;  // made only when released_
    };
};

// Whether this thread handles signals: Python's main thread, and after fork
// the thread that forked.
bool HandlesSignals();

// What holds locks a child of fork must find let go. Before fork, the
// forking thread holds every one's lock, so that the child sees only whole
// actions, as every reader does; in the child, where only that thread
// lives, every lock is let go. Sessions are held first and the shared locks
// (the array pool's) after them, in the order a call takes them.
class ForkParticipant {
public:
    virtual void holdForFork() = 0;
    virtual void releaseAfterFork() = 0;
    virtual void forgetInChild() = 0;

protected:
    ~ForkParticipant() = default;
};

enum class ForkOrder { Session, Shared };
void JoinFork(ForkParticipant* participant, ForkOrder order);
void LeaveFork(ForkParticipant* participant);

// When the module loads, with the GIL: the signal thread, the fork handlers
// and the gate closed at exit.
void StartThreads();

}  // namespace stereopair::python
