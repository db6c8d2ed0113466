#pragma once

// A session as Python's threads share it.

#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <span>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bindings/common/session.h"
#include "threads.h"

namespace stereopair::python {

namespace py = pybind11;

// A session with its own saver, used by one call at a time. Two locks:
// `call_` is held for a whole call, and `work_` while the session's memory
// is read or changed. A thread that holds either never waits for the GIL
// (but the main thread, between the tokens of a run, with `call_` alone),
// and nothing Python happens while `work_` is held, not even making an
// object, whose finaliser might use this session. So fork can wait for
// every session's work (ForkParticipant), and a thread's Python code never
// waits for a session. Neither is held where a thread may stop for good at
// exit (GilFree). Every change goes through the binding session's act.
class PythonSession : private ForkParticipant {
public:
    PythonSession();
    explicit PythonSession(SessionState state);
    ~PythonSession();
    PythonSession(const PythonSession&) = delete;
    PythonSession& operator=(const PythonSession&) = delete;

    // For work that takes a while (painting, writing a file): without the GIL.
    template <typename Body>
    decltype(auto) withoutGil(Body&& body) {
        const GilFree free;
        const CallHold call(*this, CallHold::kWait);
        const std::lock_guard work(work_);
        return binding_.act(std::forward<Body>(body));
    }

    // For a quick read or change: the GIL is kept, and let go only to wait
    // while another thread has the session.
    template <typename Body>
    decltype(auto) withGil(Body&& body) {
        const CallHold call(*this, CallHold::kWithGil);
        const std::lock_guard work(work_);
        return binding_.act(std::forward<Body>(body));
    }

    // The steps in order, as one call. On the thread that handles signals,
    // Python's signal handlers run between steps at least every 10 ms of
    // work, so that Ctrl-C ends a long run; whatever they raise ends it.
    void run(const std::vector<Step>& steps);

    // Back to how a new session starts, start-up pair painted.
    void reset();

    // The session made for a Python object, or null for one made by
    // Session.__new__ alone, which holds none yet. Kept here rather than
    // asked of pybind11, which has no public way to tell. Used with the
    // GIL only; a session's entry goes with it.
    static PythonSession* Of(py::handle object);
    void belongsTo(py::handle object);

private:
    void holdForFork() override { work_.lock(); }
    void releaseAfterFork() override { work_.unlock(); }
    // In the child: the locks held by threads that did not come along.
    void forgetInChild() override;

    // `call_` held for one call. The thread that holds it may call again
    // (a signal handler that run let run between steps).
    class CallHold {
    public:
        enum How { kWait, kWithGil };
        CallHold(PythonSession& session, How how);
        ~CallHold();
        CallHold(const CallHold&) = delete;
        CallHold& operator=(const CallHold&) = delete;

    private:
        PythonSession& session_;
    };

    Lock call_;
    std::atomic<std::thread::id> callOwner_;
    int callDepth_ = 0;
    Lock work_;
    bindings::BindingSession binding_;
    PyObject* object_ = nullptr;
};

}  // namespace stereopair::python
