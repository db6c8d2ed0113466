#include "threads.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace stereopair::python {

namespace {

// Python 3.11 ends a daemon thread that asks for the GIL once the
// interpreter is closing down, with pthread_exit; unwinding from the
// destructor that takes the GIL back (gil_scoped_release's) would end the
// process instead. So when the interpreter starts to close (atexit), every
// thread that has let the GIL go either takes it back before the close goes
// on, or never takes it back.
class ExitGate {
public:
    // Before a thread takes the GIL back: false once the interpreter closes.
    bool enter() {
        auto state = state_.load();
        do {
            if (state & kClosed) return false;
        } while (!state_.compare_exchange_weak(state, state + kOne));
        return true;
    }

    // Once it has it.
    void entered() {
        if (state_.fetch_sub(kOne) == (kClosed | kOne)) state_.notify_all();
    }

    bool closed() const { return (state_.load(std::memory_order_relaxed) & kClosed) != 0; }

    // At exit, with the GIL: lets it go until every thread let in has taken it.
    void close() {
        state_.fetch_or(kClosed);
        const py::gil_scoped_release released;
        for (auto state = state_.load(); state != kClosed; state = state_.load()) state_.wait(state);
    }

    // In a child of fork, where no other thread is on its way.
    void forgetOthers() { state_.fetch_and(kClosed); }

private:
    static constexpr unsigned kClosed = 1, kOne = 2;
    std::atomic<unsigned> state_{0};
};

ExitGate g_exitGate;

std::atomic<unsigned long> g_signalThread{0};

class ForkParticipants {
public:
    void join(ForkParticipant* participant, ForkOrder order) {
        const std::lock_guard hold(lock_);
        list(order).push_back(participant);
    }
    void leave(ForkParticipant* participant) {
        const std::lock_guard hold(lock_);
        for (auto* list : {&sessions_, &shared_}) std::erase(*list, participant);
    }

    void beforeFork() {
        lock_.lock();
        for (ForkParticipant* p : sessions_) p->holdForFork();
        for (ForkParticipant* p : shared_) p->holdForFork();
    }
    void afterForkInParent() {
        for (ForkParticipant* p : shared_) p->releaseAfterFork();
        for (ForkParticipant* p : sessions_) p->releaseAfterFork();
        lock_.unlock();
    }
    void afterForkInChild() {
        for (ForkParticipant* p : shared_) p->forgetInChild();
        for (ForkParticipant* p : sessions_) p->forgetInChild();
        lock_.forget();
    }

private:
    std::vector<ForkParticipant*>& list(ForkOrder order) { return order == ForkOrder::Session ? sessions_ : shared_; }

    Lock lock_;
    std::vector<ForkParticipant*> sessions_, shared_;
};

// Never destroyed: a session may outlive the module's other statics at exit.
ForkParticipants& Participants() {
    static ForkParticipants* participants = new ForkParticipants;
    return *participants;
}

}  // namespace

GilFree::GilFree() : released_(!g_exitGate.closed()) {
    if (released_) new (&release_) py::gil_scoped_release;
}

GilFree::~GilFree() {
    if (!released_) return;
    if (!g_exitGate.enter())
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    release_.~gil_scoped_release();
    g_exitGate.entered();
}

bool HandlesSignals() { return PyThread_get_thread_ident() == g_signalThread.load(std::memory_order_relaxed); }

void JoinFork(ForkParticipant* participant, ForkOrder order) { Participants().join(participant, order); }
void LeaveFork(ForkParticipant* participant) { Participants().leave(participant); }

void StartThreads() {
    Participants();  // made before any thread can fork
    g_signalThread = py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
    const int failed = pthread_atfork([] { Participants().beforeFork(); }, [] { Participants().afterForkInParent(); },
                                      [] {
                                          Participants().afterForkInChild();
                                          g_exitGate.forgetOthers();
                                          g_signalThread.store(PyThread_get_thread_ident(), std::memory_order_relaxed);
                                      });
    if (failed) throw std::system_error(failed, std::generic_category(), "pthread_atfork");
    py::module_::import("atexit").attr("register")(py::cpp_function([] { g_exitGate.close(); }));
}

}  // namespace stereopair::python
