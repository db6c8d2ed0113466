/*
 * Lets Python's threads take turns on one binding session. The call lock is taken before the work
 * lock, and where GilFree is declared ahead of both, the locks are let go before the GIL is waited
 * for again. A map from Python object to session, filled by belongsTo and emptied by the
 * destructor, answers Of.
 */
#include "python_session.h"

namespace stereopair::python {

PythonSession::PythonSession() : binding_(bindings::MakeFileSaver()) { JoinFork(this, ForkOrder::Session); }

PythonSession::PythonSession(SessionState state) : binding_(std::move(state), bindings::MakeFileSaver()) {
    JoinFork(this, ForkOrder::Session);
}

namespace {

// Never destroyed: an object may go after the module's other statics at exit.
std::unordered_map<PyObject*, PythonSession*>& Made() {
    static auto* made = new std::unordered_map<PyObject*, PythonSession*>;
    return *made;
}

}  // namespace

PythonSession::~PythonSession() {
    if (object_) Made().erase(object_);
    LeaveFork(this);
}

PythonSession* PythonSession::Of(py::handle object) {
    const auto found = Made().find(object.ptr());
    return found == Made().end() ? nullptr : found->second;
}

void PythonSession::belongsTo(py::handle object) {
    object_ = object.ptr();
    Made()[object_] = this;
}

void PythonSession::run(const std::vector<Step>& steps) {
    if (!HandlesSignals()) {
        const GilFree free;
        const CallHold call(*this, CallHold::kWait);
        const std::lock_guard work(work_);
        binding_.run(steps);
        return;
    }
    const CallHold call(*this, CallHold::kWithGil);
    std::size_t next = 0;
    while (next < steps.size()) {
        {
            const GilFree free;
            const std::lock_guard work(work_);
            const auto check = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
            // A step is not cut short, and at least one runs each round: of five 4 ms steps, three
            // run before the clock passes 10 ms, then two.
            do binding_.run(std::span(steps).subspan(next++, 1));
            while (next < steps.size() && std::chrono::steady_clock::now() < check);
        }
        if (next < steps.size() && PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
}

void PythonSession::reset() {
    const GilFree free;
    const CallHold call(*this, CallHold::kWait);
    const std::lock_guard work(work_);
    binding_.reset();
}

void PythonSession::forgetInChild() {
    work_.forget();
    // After a fork from a signal handler inside run, the surviving thread still owns the call, so
    // its hold must stay for its CallHold objects to unwind.
    if (callOwner_.load(std::memory_order_relaxed) != std::this_thread::get_id()) {
        callOwner_.store(std::thread::id(), std::memory_order_relaxed);
        callDepth_ = 0;
        call_.forget();
    }
}

PythonSession::CallHold::CallHold(PythonSession& session, How how) : session_(session) {
    const auto me = std::this_thread::get_id();
    if (session.callOwner_.load(std::memory_order_relaxed) != me) {
        if (how == kWait) {
            session.call_.lock();
        } else {
            // The wait takes the lock and drops it before the GIL returns. Another thread may take
            // it in that gap, hence the loop.
            while (!session.call_.try_lock()) {
                const GilFree free;
                const std::lock_guard wait(session.call_);
            }
        }
        session.callOwner_.store(me, std::memory_order_relaxed);
    }
    ++session.callDepth_;
}

PythonSession::CallHold::~CallHold() {
    if (--session_.callDepth_ > 0) return;
    session_.callOwner_.store(std::thread::id(), std::memory_order_relaxed);
    session_.call_.unlock();
}

}  // namespace stereopair::python
