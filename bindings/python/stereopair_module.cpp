// The Python module: a session of the same core the window and the batch
// tool drive, with its two images as NumPy arrays.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>

#include "bindings/common/action_errors.h"
#include "bindings/common/arguments.h"
#include "bindings/common/pixels.h"
#include "bindings/common/refusals.h"
#include "bindings/common/session.h"
#include "bindings/common/tokens.h"
#include "session/session.h"
#include "session/texts.h"
#include "stimulus/display_units.h"
#include "stimulus/errors.h"
#include "stimulus/fields.h"
#include "stimulus/options.h"
#include "stimulus/selections.h"

namespace py = pybind11;

namespace stereopair {
namespace {

using bindings::Refusal;
using bindings::Refuse;

// ---------------------------------------------------------------- arguments

// Every refusal's words are the binding layer's (bindings/common); here
// only Python's values are read, and how Python writes them.

std::string TypeName(py::handle object) { return Py_TYPE(object.ptr())->tp_name; }

// A new reference from the C API, or the Python error it set.
template <typename T = py::object>
T Steal(PyObject* object) {
    if (!object) throw py::error_already_set();
    return py::reinterpret_steal<T>(object);
}

[[noreturn]] void RefuseType(std::string_view what, std::string_view expected, py::handle value) {
    Refuse(Refusal::WrongType, {.what = what, .expected = expected, .actual = TypeName(value)});
}

// Texts reach the core as UTF-8. Bytes that are not UTF-8 (a field quoted in
// an error, a name made by os.fsdecode) travel as lone surrogates, as the
// file system's names do, so every text comes back exactly as it went in.
std::string TextArgument(py::handle text, std::string_view what) {
    if (!PyUnicode_Check(text.ptr())) RefuseType(what, "a str", text);
    const py::object bytes = Steal(PyUnicode_AsEncodedString(text.ptr(), "utf-8", "surrogateescape"));
    return {PyBytes_AS_STRING(bytes.ptr()), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes.ptr()))};
}

py::str TextResult(std::string_view text) {
    return Steal<py::str>(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape"));
}

// How a message shows a value the caller gave: its repr. An int too long for
// Python to write in decimal (sys.get_int_max_str_digits) is described
// instead, so that the message still says what was wrong.
std::string Shown(py::handle value) {
    PyObject* repr = PyObject_Repr(value.ptr());
    if (!repr) {
        const bool plainInt = PyLong_Check(value.ptr()) && Py_TYPE(value.ptr())->tp_repr == PyLong_Type.tp_repr;
        if (!plainInt || !PyErr_ExceptionMatches(PyExc_ValueError)) throw py::error_already_set();
        PyErr_Clear();
        const auto limit = py::module_::import("sys").attr("get_int_max_str_digits")().cast<long long>();
        const int negative = PyObject_RichCompareBool(value.ptr(), py::int_(0).ptr(), Py_LT);
        if (negative < 0) throw py::error_already_set();
        return std::string(negative ? "a negative int" : "an int") + " of more than " + std::to_string(limit) +
               " digits";
    }
    return TextArgument(Steal(repr), "repr()");
}

bool IsBool(py::handle value) {
    const std::string_view type = Py_TYPE(value.ptr())->tp_name;
    return PyBool_Check(value.ptr()) || type == "numpy.bool_" || type == "numpy.bool";
}

// Anything Python takes as an index (int, numpy's integers) but a bool, as
// the layer takes a number: its value when 64 bits hold it, and its repr.
bindings::GivenNumber IntegerArgument(py::handle value, std::string_view what, std::string& shown) {
    PyObject* index = IsBool(value) ? nullptr : PyNumber_Index(value.ptr());
    if (!index) {
        // Only "not an integer" is reworded; anything else raised on the way
        // (a KeyboardInterrupt inside __index__) goes on unchanged.
        if (PyErr_Occurred() && !PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
        PyErr_Clear();
        RefuseType(what, "an int", value);
    }
    const py::object owned = Steal(index);
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(index, &overflow);
    shown = Shown(value);
    if (overflow != 0) return {std::nullopt, shown};
    return {static_cast<std::int64_t>(n), shown};
}

// A field by its number, by its name in the field table, or as "EditN".
Field FieldArgument(py::handle field) {
    if (PyUnicode_Check(field.ptr())) return bindings::FieldByName(TextArgument(field, "a field's name"), Shown(field));
    if (IsBool(field) || !PyIndex_Check(field.ptr()))
        Refuse(Refusal::FieldKeyType, {.expected = "an int from 1 to " + std::to_string(kFieldCount) +
                                                   " or a name (str)",
                                       .actual = TypeName(field)});
    std::string shown;
    return bindings::FieldByNumber(IntegerArgument(field, "a field number", shown));
}

// A field's new text: a str as given, or an int written in decimal.
constexpr std::string_view kFieldText = "a field's text";

std::string FieldTextArgument(py::handle value) {
    if (PyUnicode_Check(value.ptr())) return TextArgument(value, kFieldText);
    if (IsBool(value) || !PyIndex_Check(value.ptr())) RefuseType(kFieldText, "a str or an int", value);
    std::string shown;
    return bindings::FieldTextFromNumber(IntegerArgument(value, kFieldText, shown));
}

// New texts for some fields, by FieldIndex, from a mapping of fields (as
// FieldArgument takes them) to texts. Everything is checked here, before
// any field changes.
std::array<std::optional<std::string>, kFieldCount> FieldTextsArgument(py::handle mapping, std::string_view what,
                                                                        std::string (*text)(py::handle)) {
    const py::object abc = py::module_::import("collections.abc").attr("Mapping");
    const int isMapping = PyObject_IsInstance(mapping.ptr(), abc.ptr());
    if (isMapping < 0) throw py::error_already_set();
    if (!isMapping) RefuseType(what, "a dict (or another mapping) of fields to texts", mapping);
    std::array<std::optional<std::string>, kFieldCount> texts;
    std::array<std::string, kFieldCount> keys;
    for (py::handle item : Steal(PyMapping_Items(mapping.ptr()))) {
        const py::tuple pair = py::reinterpret_borrow<py::tuple>(item);
        const Field field = FieldArgument(pair[0]);
        std::string value = text(pair[1]);
        const std::size_t index = FieldIndex(field);
        if (texts[index])
            Refuse(Refusal::FieldGivenTwice, {.value = keys[index], .second = Shown(pair[0]), .field = field});
        keys[index] = Shown(pair[0]);
        texts[index] = std::move(value);
    }
    return texts;
}

std::string StoredFieldText(py::handle value) { return TextArgument(value, kFieldText); }

StimulusType TypeArgument(py::handle item) {
    std::string shown;
    return bindings::TypeItem(IntegerArgument(item, "an item", shown));
}

OccluderShape OccluderArgument(py::handle item) {
    std::string shown;
    return bindings::OccluderItem(IntegerArgument(item, "an item", shown));
}

std::uint32_t RandomStateArgument(py::handle value) {
    std::string shown;
    return bindings::RandomStateValue(IntegerArgument(value, "the random state", shown));
}

Option OptionArgument(py::handle name) {
    return bindings::OptionByName(TextArgument(name, "an option's name"), Shown(name));
}

// A named value as a str; image-size as an int, or as the str a token holds.
OptionValue OptionValueArgument(Option option, py::handle value) {
    const OptionRow& row = OptionInfo(option);
    const std::string what = std::string(row.name) + "'s value";
    if (PyUnicode_Check(value.ptr()))
        return bindings::OptionValueFromText(option, TextArgument(value, what), Shown(value));
    if (row.kind == OptionKind::Named) RefuseType(what, "a str", value);
    if (IsBool(value) || !PyIndex_Check(value.ptr())) RefuseType(what, "an int or a str", value);
    std::string shown;
    return bindings::OptionValueFromNumber(option, IntegerArgument(value, what, shown));
}

py::object OptionResult(Option option, OptionValue value) {
    if (OptionInfo(option).kind == OptionKind::WholeNumber) return py::int_(value);
    return TextResult(FormatOptionValue(option, value));
}

// A file name as open() takes it: str, bytes or os.PathLike, a str made
// bytes by the file system's own encoding and error handler (as
// os.fsencode), never by the object's own encode().
std::string FileNameArgument(py::handle name) {
    py::object path = Steal(PyOS_FSPath(name.ptr()));
    if (PyUnicode_Check(path.ptr())) path = Steal(PyUnicode_EncodeFSDefault(path.ptr()));
    std::string bytes(PyBytes_AS_STRING(path.ptr()), static_cast<std::size_t>(PyBytes_GET_SIZE(path.ptr())));
    bindings::CheckFileName(bytes);
    return bytes;
}

// A finite distance or pitch; the core says what is wrong with its value.
double RealArgument(py::handle value, std::string_view what) {
    if (IsBool(value) || (!PyFloat_Check(value.ptr()) && !PyIndex_Check(value.ptr())))
        RefuseType(what, "a float or an int", value);
    const double v = PyFloat_AsDouble(value.ptr());
    if (v == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    return v;
}

// ------------------------------------------------------------------- pixels

// An image's RGB bytes, as the arrays and pickles hold them.
std::size_t RgbBytes(const StimulusImage& image) { return 3 * image.pixelCount(); }

// ------------------------------------------------------------------- locks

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

// An array's memory.
struct RgbBuffer {
    std::size_t size;
    std::unique_ptr<std::uint8_t[]> bytes;
};

// The memory of arrays that have gone, kept for the next ones of the same
// size. A fresh 270 KB block from the allocator is often fresh pages from
// the system, whose first writes cost more than the conversion itself, on
// every read.
class RgbBufferPool {
public:
    std::unique_ptr<RgbBuffer> take(std::size_t size) {
        {
            const std::lock_guard lock(lock_);
            const auto found =
                std::find_if(free_.begin(), free_.end(), [&](const auto& buffer) { return buffer->size == size; });
            if (found != free_.end()) {
                auto buffer = std::move(*found);
                free_.erase(found);
                return buffer;
            }
        }
        return std::make_unique<RgbBuffer>(RgbBuffer{size, std::make_unique_for_overwrite<std::uint8_t[]>(size)});
    }

    // The latest are kept: a size left behind goes out of the pool.
    void give(RgbBuffer* buffer) {
        std::unique_ptr<RgbBuffer> owned(buffer);
        const std::lock_guard lock(lock_);
        if (free_.size() == kKept) free_.erase(free_.begin());
        free_.push_back(std::move(owned));
    }

    Lock& lock() { return lock_; }

private:
    static constexpr std::size_t kKept = 4;  // a pair or two held by the experiment
    Lock lock_;
    std::vector<std::unique_ptr<RgbBuffer>> free_;
};

// Made when the module loads and never destroyed: an array may outlive the
// module's other statics at exit.
RgbBufferPool* g_bufferPool = nullptr;

// A new (N, N, 3) array that owns `buffer`, so nothing done to it reaches the session.
py::array_t<std::uint8_t> RgbArray(std::unique_ptr<RgbBuffer> buffer, int side) {
    std::uint8_t* const bytes = buffer->bytes.get();
    const py::capsule owner(buffer.get(), [](void* memory) { g_bufferPool->give(static_cast<RgbBuffer*>(memory)); });
    buffer.release();
    return py::array_t<std::uint8_t>(std::vector<py::ssize_t>{side, side, 3}, bytes, owner);
}

// --------------------------------------------------------------------- GIL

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

// The GIL let go for as long as this lives, for work that touches no Python
// object. Once the interpreter closes, it is kept instead; a thread that let
// it go before then never takes it back, but waits here for the process to
// end, as the interpreter would have ended it.
class GilFree {
public:
    GilFree() : released_(!g_exitGate.closed()) {
        if (released_) new (&release_) py::gil_scoped_release;
    }
    ~GilFree() {
        if (!released_) return;
        if (!g_exitGate.enter())
            for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
        release_.~gil_scoped_release();
        g_exitGate.entered();
    }
    GilFree(const GilFree&) = delete;
    GilFree& operator=(const GilFree&) = delete;

private:
    const bool released_;
    union {
        py::gil_scoped_release release_;  // made only when released_
    };
};

// The thread that handles signals: Python's main thread, and after fork the
// thread that forked.
std::atomic<unsigned long> g_signalThread{0};

bool HandlesSignals() { return PyThread_get_thread_ident() == g_signalThread.load(std::memory_order_relaxed); }

// ----------------------------------------------------------------- session

// A session with its own saver, used by one call at a time. Two locks:
// `call_` is held for a whole call, and `work_` while the session's memory
// is read or changed. A thread that holds either never waits for the GIL
// (but the main thread, between the tokens of a run, with `call_` alone),
// and nothing Python happens while `work_` is held, not even making an
// object, whose finaliser might use this session. So fork can wait for
// every session's work (see Sessions), and a thread's Python code never
// waits for a session. Neither is held where a thread may stop for good at
// exit (GilFree).
class PythonSession {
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
        return std::forward<Body>(body)(binding_.session());
    }

    // For a quick read or change: the GIL is kept, and let go only to wait
    // while another thread has the session.
    template <typename Body>
    decltype(auto) withGil(Body&& body) {
        const CallHold call(*this, CallHold::kWithGil);
        const std::lock_guard work(work_);
        return std::forward<Body>(body)(binding_.session());
    }

    // The steps in order, as one call. On the thread that handles signals,
    // Python's signal handlers run between steps at least every 10 ms of
    // work, so that Ctrl-C ends a long run; whatever they raise ends it.
    void run(const std::vector<Step>& steps) {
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
                do binding_.run(std::span(steps).subspan(next++, 1));
                while (next < steps.size() && std::chrono::steady_clock::now() < check);
            }
            if (next < steps.size() && PyErr_CheckSignals() != 0) throw py::error_already_set();
        }
    }

    // Back to how a new session starts, start-up pair painted.
    void reset() {
        withoutGil([](Session& s) {
            s.restore(SessionState());
            s.activate();
        });
    }

    // For fork (Sessions).
    void holdWork() { work_.lock(); }
    void releaseWork() { work_.unlock(); }
    // In the child: the locks held by threads that did not come along.
    void forgetOtherThreads() {
        work_.forget();
        if (callOwner_.load(std::memory_order_relaxed) != std::this_thread::get_id()) {
            callOwner_.store(std::thread::id(), std::memory_order_relaxed);
            callDepth_ = 0;
            call_.forget();
        }
    }

private:
    // `call_` held for one call. The thread that holds it may call again
    // (a signal handler that run let run between steps).
    class CallHold {
    public:
        enum How { kWait, kWithGil };
        CallHold(PythonSession& session, How how) : session_(session) {
            const auto me = std::this_thread::get_id();
            if (session.callOwner_.load(std::memory_order_relaxed) != me) {
                if (how == kWait) {
                    session.call_.lock();
                } else {
                    while (!session.call_.try_lock()) {
                        const GilFree free;
                        const std::lock_guard wait(session.call_);
                    }
                }
                session.callOwner_.store(me, std::memory_order_relaxed);
            }
            ++session.callDepth_;
        }
        ~CallHold() {
            if (--session_.callDepth_ > 0) return;
            session_.callOwner_.store(std::thread::id(), std::memory_order_relaxed);
            session_.call_.unlock();
        }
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
};

// Every live session. Before fork, the forking thread waits for each one's
// work to end and keeps the others from starting, so that the child sees
// only whole actions, as every reader does; in the child, where only that
// thread lives, every lock is let go.
class Sessions {
public:
    static void add(PythonSession* session) {
        const std::lock_guard lock(lock_);
        all_.push_back(session);
    }
    static void remove(PythonSession* session) {
        const std::lock_guard lock(lock_);
        all_.erase(std::find(all_.begin(), all_.end(), session));
    }

    static void beforeFork() {
        lock_.lock();
        for (PythonSession* session : all_) session->holdWork();
        g_bufferPool->lock().lock();
    }
    static void afterForkInParent() {
        g_bufferPool->lock().unlock();
        for (PythonSession* session : all_) session->releaseWork();
        lock_.unlock();
    }
    static void afterForkInChild() {
        g_bufferPool->lock().forget();
        for (PythonSession* session : all_) session->forgetOtherThreads();
        lock_.forget();
        g_exitGate.forgetOthers();
        g_signalThread.store(PyThread_get_thread_ident(), std::memory_order_relaxed);
    }

private:
    static inline Lock lock_;
    static inline std::vector<PythonSession*> all_;
};

PythonSession::PythonSession() : binding_(bindings::MakeFileSaver()) { Sessions::add(this); }
PythonSession::PythonSession(SessionState state) : binding_(std::move(state), bindings::MakeFileSaver()) {
    Sessions::add(this);
}
PythonSession::~PythonSession() { Sessions::remove(this); }

// Set when the module loads.
const py::detail::type_info* g_sessionType = nullptr;
PyObject* g_actionError = nullptr;
constexpr const char* kClassName = "stereopair.Session";

// The session behind `self`, or null for an object made by Session.__new__
// alone, whose memory pybind11 would hand over unmade.
PythonSession* Made(py::handle self) {
    if (!PyObject_TypeCheck(self.ptr(), g_sessionType->type))
        throw py::type_error("a stereopair.Session method needs a stereopair.Session, not " + TypeName(self));
    auto* instance = reinterpret_cast<py::detail::instance*>(self.ptr());
    const auto holder = instance->get_value_and_holder(g_sessionType, false);
    return holder && holder.holder_constructed() ? holder.value_ptr<PythonSession>() : nullptr;
}

PythonSession& Unwrap(py::handle self) {
    if (PythonSession* session = Made(self)) return *session;
    throw py::type_error("this stereopair.Session was never made: use stereopair.Session(), or copy or unpickle one");
}

void Run(py::handle self, py::handle tokens) {
    PythonSession& session = Unwrap(self);
    if (PyUnicode_Check(tokens.ptr()) || PyBytes_Check(tokens.ptr()))
        Refuse(Refusal::RunTakesTokens, {.expected = "a list of tokens",
                                         .actual = "a single " + TypeName(tokens),
                                         .help = "run([\"draw-all\"])"});
    std::vector<Step> steps;
    for (py::handle token : py::iter(tokens)) {
        const std::string text = TextArgument(token, "a token");
        steps.push_back(bindings::CheckToken(text, Shown(token), steps.size() + 1,
                                             "help(stereopair.Session.run) lists the tokens"));
    }
    session.run(steps);
}

py::dict FieldsResult(const std::array<std::string, kFieldCount>& texts) {
    py::dict fields;
    for (const FieldRow& row : kFieldTable) fields[TextResult(row.name)] = TextResult(texts[FieldIndex(row.field)]);
    return fields;
}

py::dict Fields(py::handle self) {
    return FieldsResult(Unwrap(self).withGil([](const Session& s) { return s.state().fields; }));
}

void SetFields(py::handle self, py::handle fields) {
    PythonSession& session = Unwrap(self);
    auto texts = FieldTextsArgument(fields, "fields", FieldTextArgument);
    session.withGil([&](Session& s) {
        for (const FieldRow& row : kFieldTable)
            if (auto& text = texts[FieldIndex(row.field)]) s.setField(row.field, std::move(*text));
    });
}

py::dict OptionsResult(const Options& options) {
    py::dict result;
    for (const OptionRow& row : kOptionTable)
        result[TextResult(row.name)] = OptionResult(row.option, options.value(row.option));
    return result;
}

// Options by name from a mapping, each checked, in the table's order.
std::vector<std::pair<Option, OptionValue>> OptionsArgument(py::handle mapping, std::string_view what) {
    const py::object abc = py::module_::import("collections.abc").attr("Mapping");
    const int isMapping = PyObject_IsInstance(mapping.ptr(), abc.ptr());
    if (isMapping < 0) throw py::error_already_set();
    if (!isMapping) RefuseType(what, "a dict (or another mapping) of option names to values", mapping);
    std::array<std::optional<OptionValue>, kOptionCount> values;
    for (py::handle item : Steal(PyMapping_Items(mapping.ptr()))) {
        const py::tuple pair = py::reinterpret_borrow<py::tuple>(item);
        const Option option = OptionArgument(pair[0]);
        values[OptionIndex(option)] = OptionValueArgument(option, pair[1]);
    }
    std::vector<std::pair<Option, OptionValue>> options;
    for (const OptionRow& row : kOptionTable)
        if (const auto value = values[OptionIndex(row.option)]) options.emplace_back(row.option, *value);
    return options;
}

// A new size paints new white images, so options are set without the GIL.
void SetOptions(py::handle self, py::handle options) {
    PythonSession& session = Unwrap(self);
    const auto values = OptionsArgument(options, "options");
    // The image size first: only it can fail (no memory for the images), and
    // then no option has changed.
    session.withoutGil([&](Session& s) {
        for (const auto& [option, value] : values)
            if (option == Option::ImageSize) s.setOption(option, value);
        for (const auto& [option, value] : values)
            if (option != Option::ImageSize) s.setOption(option, value);
    });
}

// Reading the images keeps the GIL: a conversion takes a few microseconds,
// less than letting the GIL go and taking it back may cost. The size is read
// and the image copied in one hold, so no other call changes it between.
template <ImageSide side>
py::array_t<std::uint8_t> Image(py::handle self) {
    PythonSession& session = Unwrap(self);
    std::unique_ptr<RgbBuffer> rgb;
    int size = 0;
    session.withGil([&](const Session& s) {
        const StimulusImage& image = s.pair()[side];
        size = image.side();
        rgb = g_bufferPool->take(RgbBytes(image));
        bindings::CopyRgb(image.data(), image.pixelCount(), rgb->bytes.get());
    });
    return RgbArray(std::move(rgb), size);
}

py::tuple Pair(py::handle self) {
    PythonSession& session = Unwrap(self);
    std::unique_ptr<RgbBuffer> left, right;
    int size = 0;
    session.withGil([&](const Session& s) {
        size = s.pair().left.side();
        left = g_bufferPool->take(RgbBytes(s.pair().left));
        right = g_bufferPool->take(RgbBytes(s.pair().right));
        bindings::CopyRgb(s.pair().left.data(), s.pair().left.pixelCount(), left->bytes.get());
        bindings::CopyRgb(s.pair().right.data(), s.pair().right.pixelCount(), right->bytes.get());
    });
    // Both arrays are made before either is handed out, so neither buffer is lost if one fails.
    auto leftArray = RgbArray(std::move(left), size);
    auto rightArray = RgbArray(std::move(right), size);
    return py::make_tuple(std::move(leftArray), std::move(rightArray));
}

std::string Describe(py::handle self) {
    return Unwrap(self).withGil(
        [](const Session& s) { return SessionSummary(s, kClassName, SummaryForm::Tagged); });
}

// ------------------------------------------------------- copies and pickles

// A session's state as a dict of plain values: what a pickle holds, and what
// a copy is made from. "left" and "right" hold each image's RGB bytes (as the
// arrays hold them) and its painting state.
// A state without "options" (one made before there were options) has every
// option at its default.
constexpr long kStateFormat = 1;

const char* PenStyleName(PenStyle style) { return style == PenStyle::None ? "none" : "solid"; }

py::dict ImageState(const StimulusImage::PaintingState& painting, py::bytes rgb) {
    py::dict image;
    image["rgb"] = std::move(rgb);
    image["created"] = py::bool_(painting.created);
    image["pen"] = py::str(PenStyleName(painting.penStyle));
    image["pen_color"] = py::int_(painting.penColor);
    image["fill_color"] = py::int_(painting.fillColor);
    return image;
}

py::dict GetState(py::handle self) {
    PythonSession& session = Unwrap(self);
    const auto bytesOf = [](const py::bytes& b) { return reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(b.ptr())); };
    struct {
        std::array<std::string, kFieldCount> fields;
        StimulusType stimulusType;
        OccluderShape occluderShape;
        std::uint32_t random;
        bool activated;
        Options options;
        StimulusImage::PaintingState left, right;
    } plain;
    // New bytes objects that nothing else sees yet, filled without the GIL;
    // made again if another thread changed the size meanwhile.
    py::bytes left, right;
    for (bool filled = false; !filled;) {
        const std::size_t size = session.withGil([](const Session& s) { return RgbBytes(s.pair().left); });
        left = Steal<py::bytes>(PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size)));
        right = Steal<py::bytes>(PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size)));
        filled = session.withoutGil([&](const Session& s) {
            const SessionState& state = s.state();
            if (RgbBytes(state.pair.left) != size) return false;
            bindings::CopyRgb(state.pair.left.data(), state.pair.left.pixelCount(), bytesOf(left));
            bindings::CopyRgb(state.pair.right.data(), state.pair.right.pixelCount(), bytesOf(right));
            plain = {state.fields,    state.stimulusType, state.occluderShape,
                     state.random.value, state.activated, state.options,
                     state.pair.left.paintingState(), state.pair.right.paintingState()};
            return true;
        });
    }
    py::dict state;
    state["format"] = py::int_(kStateFormat);
    state["fields"] = FieldsResult(plain.fields);
    state["stimulus_type"] = py::int_(ItemNumber(plain.stimulusType));
    state["occluder_shape"] = py::int_(ItemNumber(plain.occluderShape));
    state["random_state"] = py::int_(plain.random);
    state["activated"] = py::bool_(plain.activated);
    state["options"] = OptionsResult(plain.options);
    state["left"] = ImageState(plain.left, std::move(left));
    state["right"] = ImageState(plain.right, std::move(right));
    return state;
}

// What pickle and copy call, for every protocol. Without it, protocols 0
// and 1 would make the object through pybind11's base type, which aborts. A
// subclass's own attributes travel beside the session's state, (state,
// attributes), as pickle carries an object's __dict__.
py::tuple Reduce(py::handle self) {
    py::object state = self.attr("__getstate__")();
    if (py::hasattr(self, "__dict__")) {
        py::object attributes = self.attr("__dict__");
        if (py::len(attributes) > 0) state = py::make_tuple(std::move(state), std::move(attributes));
    }
    const py::object newObject = py::module_::import("copyreg").attr("__newobj__");
    return py::make_tuple(newObject, py::make_tuple(py::type::of(self)), std::move(state));
}

// A state as __reduce__ gives it: the session's, and the attributes of a
// subclass's object if it has any.
std::pair<py::object, py::object> SplitState(py::handle self, py::handle state) {
    if (!PyTuple_Check(state.ptr()) || PyTuple_GET_SIZE(state.ptr()) != 2)
        return {py::reinterpret_borrow<py::object>(state), py::none()};
    const auto items = py::reinterpret_borrow<py::tuple>(state);
    if (!PyDict_Check(items[1].ptr()))
        throw py::type_error("a stereopair.Session state's attributes must be a dict, not " + TypeName(items[1]));
    if (py::len(items[1]) > 0 && !py::hasattr(self, "__dict__"))
        throw py::type_error("this stereopair.Session has no __dict__ for the state's attributes");
    return {items[0], items[1]};
}

// Reading a state back checks every entry: a pickle may come from anywhere.
// Each entry read is held, since reading another (an __index__, say) runs
// code that may change the dict; a dict that changed while it was read is
// refused, as it holds no one state.
class StateReader {
public:
    StateReader(py::handle dict, std::string where)
        : dict_(py::reinterpret_borrow<py::object>(dict)), where_(std::move(where)) {
        if (!PyDict_Check(dict.ptr()))
            throw py::type_error(where_ + " must be a dict, not " + TypeName(dict));
    }

    py::object entry(const char* key) {
        PyObject* value = PyDict_GetItemString(dict_.ptr(), key);
        if (!value) {
            if (PyErr_Occurred()) throw py::error_already_set();
            throw py::value_error(where_ + " has no \"" + key + "\"");
        }
        return held(key, value);
    }

    // An entry that may be missing: null then.
    py::object optionalEntry(const char* key) {
        PyObject* value = PyDict_GetItemString(dict_.ptr(), key);
        if (!value) {
            if (PyErr_Occurred()) throw py::error_already_set();
            return py::object();
        }
        return held(key, value);
    }

    py::object held(const char* key, PyObject* value) {
        read_.push_back({key, py::reinterpret_borrow<py::object>(value)});
        return read_.back().second;
    }

    bool flag(const char* key) {
        const py::object value = entry(key);
        if (!PyBool_Check(value.ptr())) throw py::type_error(name(key) + " must be a bool, not " + TypeName(value));
        return value.ptr() == Py_True;
    }

    std::uint32_t word(const char* key) {
        const py::object value = entry(key);
        std::string shown;
        const auto n = IntegerArgument(value, name(key), shown).whole;
        if (!n || *n < 0 || *n > 0xFFFFFFFFLL)
            throw py::value_error(name(key) + " must be 0 to 4294967295, not " + shown);
        return static_cast<std::uint32_t>(*n);
    }

    std::string name(const char* key) const { return where_ + "[\"" + key + "\"]"; }

    // Keys no one asked for are refused, so that a state from a later format is not half read.
    void checkNothingElse() const {
        if (static_cast<std::size_t>(PyDict_Size(dict_.ptr())) == read_.size()) return;
        for (const auto& [key, value] : py::reinterpret_borrow<py::dict>(dict_)) {
            bool known = false;
            for (const auto& [used, held] : read_)
                known = known || (PyUnicode_Check(key.ptr()) && PyUnicode_CompareWithASCIIString(key.ptr(), used) == 0);
            if (!known) throw py::value_error(where_ + " has an unknown entry " + Shown(key));
        }
    }

    // Once everything is read: every entry still the object that was read.
    void checkUnchanged() const {
        for (const auto& [key, held] : read_) {
            PyObject* now = PyDict_GetItemString(dict_.ptr(), key);
            if (now != held.ptr()) {
                PyErr_Clear();
                throw py::value_error(where_ + " changed while it was read (" + name(key) + ")");
            }
        }
        checkNothingElse();
    }

private:
    py::object dict_;
    std::string where_;
    std::vector<std::pair<const char*, py::object>> read_;
};

// The painting state is read into `image` and the pixels into `pixels`; the
// pixels are converted once every entry of the whole state has been checked.
StateReader ReadImageState(py::handle entry, const std::string& where, StimulusImage& image, py::object& pixels) {
    StateReader reader(entry, where);
    pixels = reader.entry("rgb");
    if (!PyBytes_Check(pixels.ptr()))
        throw py::type_error(reader.name("rgb") + " must be bytes, not " + TypeName(pixels));
    if (static_cast<std::size_t>(PyBytes_GET_SIZE(pixels.ptr())) != RgbBytes(image))
        throw py::value_error(reader.name("rgb") + " must hold " + std::to_string(RgbBytes(image)) + " bytes, not " +
                              std::to_string(PyBytes_GET_SIZE(pixels.ptr())));
    StimulusImage::PaintingState painting;
    painting.created = reader.flag("created");
    const py::object pen = reader.entry("pen");
    const std::string penName = PyUnicode_Check(pen.ptr()) ? TextArgument(pen, "pen") : "";
    if (penName != PenStyleName(PenStyle::Solid) && penName != PenStyleName(PenStyle::None))
        throw py::value_error(reader.name("pen") + " must be 'solid' or 'none', not " + Shown(pen));
    painting.penStyle = penName == PenStyleName(PenStyle::None) ? PenStyle::None : PenStyle::Solid;
    painting.penColor = reader.word("pen_color");
    painting.fillColor = reader.word("fill_color");
    reader.checkNothingElse();
    image.setPaintingState(painting);
    return reader;
}

std::unique_ptr<PythonSession> SetState(py::handle dict) {
    StateReader reader(dict, "a stereopair.Session state");
    const py::object format = reader.entry("format");
    if (IsBool(format) || !PyLong_Check(format.ptr()) || PyLong_AsLong(format.ptr()) != kStateFormat) {
        PyErr_Clear();
        throw py::value_error("a stereopair.Session state of format " + Shown(format) +
                              " is not one this module reads (it reads format " + std::to_string(kStateFormat) + ")");
    }
    SessionState state;
    const auto texts = FieldTextsArgument(reader.entry("fields"), reader.name("fields"), StoredFieldText);
    for (const FieldRow& row : kFieldTable) {
        const auto& text = texts[FieldIndex(row.field)];
        if (!text) throw py::value_error(reader.name("fields") + " has no \"" + std::string(row.name) + "\"");
        state.fields[FieldIndex(row.field)] = *text;
    }
    state.stimulusType = TypeArgument(reader.entry("stimulus_type"));
    state.occluderShape = OccluderArgument(reader.entry("occluder_shape"));
    state.random.value = RandomStateArgument(reader.entry("random_state"));
    state.activated = reader.flag("activated");
    if (const py::object options = reader.optionalEntry("options")) {
        if (!PyDict_Check(options.ptr()))
            throw py::type_error(reader.name("options") + " must be a dict, not " + TypeName(options));
        for (const auto& [option, value] : OptionsArgument(options, reader.name("options")))
            state.options.set(option, value);
    }
    for (StimulusImage* image : {&state.pair.left, &state.pair.right}) *image = StimulusImage(state.options.imageSize);
    py::object leftPixels, rightPixels;
    const StateReader left = ReadImageState(reader.entry("left"), reader.name("left"), state.pair.left, leftPixels);
    const StateReader right =
        ReadImageState(reader.entry("right"), reader.name("right"), state.pair.right, rightPixels);
    reader.checkNothingElse();
    for (const StateReader* read : std::initializer_list<const StateReader*>{&reader, &left, &right})
        read->checkUnchanged();
    const auto bytesOf = [](const py::object& b) {
        return reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(b.ptr()));
    };
    const GilFree free;  // bytes held here, and bytes never change
    bindings::PixelsFromRgb(bytesOf(leftPixels), state.pair.left.pixelCount(), state.pair.left.data());
    bindings::PixelsFromRgb(bytesOf(rightPixels), state.pair.right.pixelCount(), state.pair.right.data());
    return std::make_unique<PythonSession>(std::move(state));
}

// ----------------------------------------------------- making and remaking

// pybind11 takes __init__ and __setstate__ for constructors, and returns at
// once from a call on an object already made, unseen. So the class's own
// __init__ and __setstate__ are plain methods that see every call, and hand
// an object's first one to what pybind11 made of them.
PyObject* g_make = nullptr;           // pybind11's __init__
PyObject* g_makeFromState = nullptr;  // pybind11's __setstate__
PyObject* g_init = nullptr;           // the made or remade session
PyObject* g_setState = nullptr;       // a state taken only by a new object

void InitOrReset(py::handle self) {
    if (PythonSession* session = Made(self)) return session->reset();
    const py::handle make(g_make);
    make(self);
}

void SetStateOfNew(py::handle self, py::handle state) {
    if (Made(self))
        throw py::type_error(
            "this stereopair.Session is made already; __setstate__ makes a new one from a state, as "
            "copy.copy and pickle.loads do");
    const auto [session, attributes] = SplitState(self, state);
    const py::handle make(g_makeFromState);
    make(self, session);
    if (!attributes.is_none()) self.attr("__dict__").attr("update")(attributes);
}

// Calls *target with self first.
template <PyObject** target>
PyObject* Forward(PyObject* self, PyObject* args, PyObject* kwargs) {
    const Py_ssize_t count = PyTuple_GET_SIZE(args);
    PyObject* all = PyTuple_New(count + 1);
    if (!all) return nullptr;
    Py_INCREF(self);
    PyTuple_SET_ITEM(all, 0, self);
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* arg = PyTuple_GET_ITEM(args, i);
        Py_INCREF(arg);
        PyTuple_SET_ITEM(all, i + 1, arg);
    }
    PyObject* result = PyObject_Call(*target, all, kwargs);
    Py_DECREF(all);
    return result;
}

// Makes type.name a method that calls *target with self first; `def` lives as long as the type.
template <PyObject** target>
void DefForwarding(py::handle type, PyMethodDef& def) {
    def.ml_meth = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&Forward<target>));
    def.ml_flags = METH_VARARGS | METH_KEYWORDS;
    const py::object method = Steal(PyDescr_NewMethod(reinterpret_cast<PyTypeObject*>(type.ptr()), &def));
    if (PyObject_SetAttrString(type.ptr(), def.ml_name, method.ptr()) != 0) throw py::error_already_set();
}

// ------------------------------------------------------------------ texts

const char* const kModuleDoc = R"doc(Stereo stimulus pairs as NumPy arrays.

A Session is the window's state in the experiment's own process: fourteen
field texts, the "type" and "occluder" selections, the random state and the
two images, 300 x 300 unless the image-size option says otherwise. Its actions paint exactly the pixels the window and
stereopair-batch paint for the same steps, from the same random source, and
fail with the same messages (ActionError).

    import stereopair
    s = stereopair.Session()            # start-up pair painted, as the window
    s.set_field("disparity", "-6")
    s.draw_all()
    left, right = s.left, s.right       # (300, 300, 3) uint8 RGB arrays
)doc";

const char* const kActionErrorDoc =
    "An action failed: a field that is not an integer, a dot size of 0, a file that\n"
    "cannot be created or written, or (with checks=strict) a value that cannot make\n"
    "a proper stimulus. str(error) is the error box's text. kind says which it was\n"
    "(\"not-a-number\", \"division-by-zero\", \"cannot-create\", \"write-error\",\n"
    "\"out-of-range\"); field names the field it is about, else it is None.\n"
    "What the action painted before it failed stays, and the session stays usable.";

std::string SessionDoc() {
    return R"doc(The window's state and actions, without the window.

A new session starts as the window does: every field at its default, the
"type" group at item 2 ("capture (Julesz)"), the "occluder" group at item 0
("rectangle"), random state 0, every option at its default, and the
start-up dense pair painted.

Every action reads the fields as they are when it starts. An action that
fails raises ActionError; what it painted before the failure stays, as in the
window, and the session stays usable. An argument that cannot be used raises
TypeError (of the wrong type) or ValueError (of the wrong value), and
nothing changes.

Fields are named by number (1 to 14), as "Edit1" to "Edit14", or by name:
)doc" + FieldTableText("  ") +
           R"doc(
Options, which the window leaves at their defaults (option, set_option,
options, set_options):
)doc" + OptionListText("  ") +
           R"doc(
A session may be used from several threads: each call is done whole before
another starts (pair reads both images of one moment), and painting, saving,
run, copying and making a session let other threads (and other sessions) run
meanwhile. A forked child may use the sessions it inherits. copy.copy,
copy.deepcopy and pickle give an independent session with the same fields,
selections, options, images and random state; a subclass's copy keeps its
attributes.)doc";
}

std::string RunDoc() {
    return R"doc(run(self, tokens)
--

Run batch tokens from left to right, as stereopair-batch does.

tokens is a list (or any iterable) of str:
)doc" + TokenListText("  ") + OptionListText("    ") +
           R"doc(
The fields' names:
)doc" + FieldTableText("  ") +
           R"doc(
Every token is checked before any runs: one that cannot be used raises
ValueError and nothing runs. Then they run in order, with no other thread's
call between them; the first action that fails raises ActionError, the
tokens before it keep their effect and the ones after it do not run. On the
main thread, signal handlers run between tokens, so Ctrl-C raises
KeyboardInterrupt there, ending the run in the same way.)doc";
}

const char* const kFieldDoc = R"doc(field(self, field)
--

The text of a field, by number (1-14), name (e.g. "disparity") or "EditN".)doc";

const char* const kSetFieldDoc = R"doc(set_field(self, field, text)
--

Set a field's text: a str, taken as given (spaces included), or an int,
written as its decimal text (-6 as "-6"). An int outside 32 bits raises
ValueError; a bool, a float or anything else raises TypeError. Nothing is
drawn; the next action reads it. field is a number (1-14), a name (e.g.
"disparity"; help(stereopair.Session) lists them) or "EditN".)doc";

const char* const kSetFieldsDoc = R"doc(set_fields(self, fields)
--

Set several fields at once: fields maps fields (number, name or "EditN", as
set_field takes them) to texts or ints, e.g. {"disparity": -6, 14: "3"}. Every key
and text is checked first: one that cannot be used (or a field given twice)
raises, and no field changes.)doc";

const char* const kSelectTypeDoc = R"doc(select_type(self, item)
--

Select item 0-2 of "type": 0 "phantom (sparse)", 1 "capture (sparse)",
2 "capture (Julesz)". When the selection moves, the stereogram of the new
type is drawn; selecting the item already selected does nothing.)doc";

const char* const kSelectOccluderDoc = R"doc(select_occluder(self, item)
--

Select item 0-1 of "occluder": 0 "rectangle", 1 "diamond". When the
selection moves, the stereogram of the selected type is redrawn (not the
occluder), as in the window; selecting the item already selected does
nothing.)doc";

const char* const kDrawJuleszDoc = R"doc(draw_julesz(self)
--

Press "draw Julesz": paint a dense random-dot pair.)doc";

const char* const kDrawSparseDoc = R"doc(draw_sparse(self)
--

Press "draw sparse": paint a sparse jittered-dot pair of the selected type.)doc";

const char* const kDrawOccluderDoc = R"doc(draw_occluder(self)
--

Press "draw occluder": paint the selected occluder over both images.)doc";

const char* const kDrawAllDoc = R"doc(draw_all(self)
--

Press "draw all": redraw the stereogram of the selected type.)doc";

const char* const kSaveLeftDoc = R"doc(save_left(self, file_name)
--

Write the left image as a 32-bit BMP file, whatever the name says: the same
bytes, written as safely, as the window's save. file_name is a str, bytes or
os.PathLike, used as open() uses it. A file that cannot be created or
written raises ActionError.)doc";

const char* const kSaveRightDoc = R"doc(save_right(self, file_name)
--

Write the right image as a 32-bit BMP file, whatever the name says: the same
bytes, written as safely, as the window's save. file_name is a str, bytes or
os.PathLike, used as open() uses it. A file that cannot be created or
written raises ActionError.)doc";

const char* const kFieldsDoc =
    "All fourteen field texts as a new dict {name: text}, in field order, by the\n"
    "names help(stereopair.Session) lists. Changing the dict changes nothing else.";

const char* const kStimulusTypeDoc =
    "The selected item of \"type\", an int 0-2. Setting it changes the selection\n"
    "alone: nothing is painted and no random number is drawn (select_type is the\n"
    "window's click, which redraws).";

const char* const kOccluderShapeDoc =
    "The selected item of \"occluder\", an int 0-1. Setting it changes the selection\n"
    "alone: nothing is painted and no random number is drawn (select_occluder is\n"
    "the window's click, which redraws).";

const char* const kOptionDoc = R"doc(option(self, name)
--

An option's value by its name: a str for square, disparity-split and
checks, an int for image-size.)doc";

const char* const kSetOptionDoc = R"doc(set_option(self, name, value)
--

Set an option (help(stereopair.Session) lists them): square,
disparity-split and checks take a str, image-size an int (or its decimal
str). A new image size makes both images new and white at that size;
fields, selections and the random state stay. Nothing else is drawn.)doc";

const char* const kSetOptionsDoc = R"doc(set_options(self, options)
--

Set several options at once: options maps names to values as set_option
takes them, e.g. {"square": "plain", "disparity-split": "exact"}. Every
entry is checked first: one that cannot be used raises, and no option
changes.)doc";

const char* const kOptionsDoc =
    "Every option as a new dict {name: value}, in the table's order, image-size as\n"
    "an int. Changing the dict changes nothing else.";

const char* const kPixelsForArcminDoc = R"doc(pixels_for_arcmin(arcmin, distance_mm, pitch_mm)
--

The whole pixels that show a disparity of arcmin minutes of arc, on a
display seen from distance_mm with pixels pitch_mm wide:
2 * distance * tan(arcmin / 120 degrees) / pitch, rounded to the nearest
int, halves away from zero. A distance or pitch that is not positive and
finite, or a result outside 32 bits, raises ValueError.)doc";

const char* const kArcminForPixelsDoc = R"doc(arcmin_for_pixels(pixels, distance_mm, pitch_mm)
--

The disparity in minutes of arc that pixels whole pixels show, unrounded:
what a trial that asked for arcmin shows once rounded to pixels. A distance
or pitch that is not positive and finite raises ValueError.)doc";

const char* const kRandomStateDoc =
    "The random state, an int 0 ... 4294967295. Every draw advances it; setting it\n"
    "makes the next actions repeat the pictures that followed that state.";

const char* const kLeftDoc =
    "A new numpy.ndarray of shape (N, N, 3), N the image-size option (300 unless\n"
    "set), dtype uint8, holding the left image\n"
    "as RGB, row 0 at the top. Each read makes a fresh copy; changing it changes\n"
    "nothing else. Another thread's action never shows half done in it.";

const char* const kRightDoc =
    "A new numpy.ndarray of shape (N, N, 3), N the image-size option (300 unless\n"
    "set), dtype uint8, holding the right image as RGB, row 0 at the top. Each read makes a fresh copy; changing it\n"
    "changes nothing else. Another thread's action never shows half done in it.";

const char* const kPairDoc =
    "Both images of the same moment, as a tuple (left, right) of new arrays like\n"
    "those of left and right: read together, so that no action of another thread\n"
    "falls between them.";

const char* const kInitDoc = R"doc(__init__(self)
--

A session as the window starts, start-up pair painted. Called again on a
session, it starts that session afresh, as a new one: default fields and
selections, random state 0, the start-up pair painted again.)doc";

const char* const kReduceDoc = R"doc(__reduce__(self)
--

How pickle and copy make the session again: a new object of the same class
given the state __getstate__ gives, paired with the object's own attributes
(state, __dict__) when it has any, as a subclass's object may.)doc";

const char* const kSetStateDoc = R"doc(__setstate__(self, state)
--

Make a new session from a state, as copy and pickle do: the dict
__getstate__ gives, or that dict and a dict of attributes (state, __dict__)
as __reduce__ pairs them. Every entry is checked. The dict holds "format"
(1), "fields" (as the fields property), "stimulus_type", "occluder_shape",
"random_state", "activated", "options" (as the options property; a state
without it has every option at its default), and "left" and "right", each
image's RGB bytes with its painting state. A session already made refuses a state
(TypeError).)doc";

}  // namespace
}  // namespace stereopair

PYBIND11_MODULE(_stereopair, m) {
    using namespace stereopair;
    // The docstrings carry their own signatures, in the form inspect and help() read.
    py::options options;
    options.disable_function_signatures();

    // NumPy's C API is looked up once, behind a function-local static. Done
    // here, while the module loads, no thread ever waits for the GIL inside
    // that static's guard while another holds the GIL and waits for the guard.
    py::detail::npy_api::get();
    g_bufferPool = new RgbBufferPool;
    g_signalThread = py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
    if (const int failed = pthread_atfork(Sessions::beforeFork, Sessions::afterForkInParent, Sessions::afterForkInChild))
        throw std::system_error(failed, std::generic_category(), "pthread_atfork");
    py::module_::import("atexit").attr("register")(py::cpp_function([] { g_exitGate.close(); }));

    m.doc() = kModuleDoc;
    m.attr("__version__") = STEREOPAIR_VERSION;

    g_actionError = PyErr_NewExceptionWithDoc("stereopair.ActionError", kActionErrorDoc, nullptr, nullptr);
    if (!g_actionError) throw py::error_already_set();
    py::handle actionError(g_actionError);
    actionError.attr("kind") = py::none();
    actionError.attr("field") = py::none();
    m.add_object("ActionError", actionError);
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const bindings::Refused& e) {
            const bool wrongType = e.kind() == bindings::RefusalKind::WrongType;
            PyErr_SetString(wrongType ? PyExc_TypeError : PyExc_ValueError, e.message().c_str());
        } catch (const ActionError& e) {
            try {
                const bindings::ErrorDescription described = bindings::Describe(e);
                py::object error = py::handle(g_actionError)(TextResult(described.message));
                error.attr("kind") = TextResult(described.kind);
                error.attr("field") = described.field.empty() ? py::none() : py::object(TextResult(described.field));
                PyErr_SetObject(g_actionError, error.ptr());
            } catch (py::error_already_set& failed) {
                failed.restore();
            }
        } catch (const std::invalid_argument& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        }
    });

    m.def(
        "pixels_for_arcmin",
        [](py::handle arcmin, py::handle distance, py::handle pitch) {
            return PixelsForArcmin(RealArgument(arcmin, "arcmin"), RealArgument(distance, "distance_mm"),
                                   RealArgument(pitch, "pitch_mm"));
        },
        py::arg("arcmin"), py::arg("distance_mm"), py::arg("pitch_mm"), kPixelsForArcminDoc);
    m.def(
        "arcmin_for_pixels",
        [](py::handle pixels, py::handle distance, py::handle pitch) {
            std::string shown;
            const auto whole = IntegerArgument(pixels, "pixels", shown).whole;
            if (!whole) throw py::value_error("pixels must fit in 64 bits, not " + shown);
            return ArcminForPixels(*whole, RealArgument(distance, "distance_mm"), RealArgument(pitch, "pitch_mm"));
        },
        py::arg("pixels"), py::arg("distance_mm"), py::arg("pitch_mm"), kArcminForPixelsDoc);

    py::class_<PythonSession> session(m, "Session", SessionDoc().c_str());
    g_sessionType = py::detail::get_type_info(typeid(PythonSession));
    // Pickles name the package, where the class is found.
    session.attr("__module__") = "stereopair";

    const auto press = [](Press button) {
        return [button](py::handle self) { Unwrap(self).withoutGil([&](Session& s) { s.press(button); }); };
    };
    const auto save = [](ImageSide side) {
        return [side](py::handle self, py::handle fileName) {
            const std::string name = FileNameArgument(fileName);
            Unwrap(self).withoutGil([&](Session& s) { s.save(side, name); });
        };
    };

    session.def(py::init([] {
        const GilFree free;  // the start-up pair is painted
        return std::make_unique<PythonSession>();
    }));
    session.def(py::pickle([](py::handle self) -> py::object { return GetState(self); },
                           [](py::object state) { return SetState(state); }));
    g_make = py::object(session.attr("__init__")).release().ptr();
    g_makeFromState = py::object(session.attr("__setstate__")).release().ptr();
    g_init = py::cpp_function(&InitOrReset, py::name("Session.__init__"), py::arg("self")).release().ptr();
    g_setState = py::cpp_function(&SetStateOfNew, py::name("Session.__setstate__"), py::arg("self"), py::arg("state"))
                     .release()
                     .ptr();
    static PyMethodDef initDef{"__init__", nullptr, 0, kInitDoc};
    static PyMethodDef setStateDef{"__setstate__", nullptr, 0, kSetStateDoc};
    DefForwarding<&g_init>(session, initDef);
    DefForwarding<&g_setState>(session, setStateDef);

    session
        .def("run", &Run, py::arg("tokens"), RunDoc().c_str())
        .def(
            "field",
            [](py::handle self, py::handle field) {
                const Field f = FieldArgument(field);
                return TextResult(Unwrap(self).withGil([f](const Session& s) { return s.field(f); }));
            },
            py::arg("field"), kFieldDoc)
        .def(
            "set_field",
            [](py::handle self, py::handle field, py::handle text) {
                PythonSession& session = Unwrap(self);
                const Field f = FieldArgument(field);
                std::string value = FieldTextArgument(text);
                session.withGil([&](Session& s) { s.setField(f, std::move(value)); });
            },
            py::arg("field"), py::arg("text"), kSetFieldDoc)
        .def("set_fields", &SetFields, py::arg("fields"), kSetFieldsDoc)
        .def(
            "select_type",
            [](py::handle self, py::handle item) {
                PythonSession& session = Unwrap(self);
                const StimulusType type = TypeArgument(item);
                session.withoutGil([type](Session& s) { s.selectType(type); });
            },
            py::arg("item"), kSelectTypeDoc)
        .def(
            "select_occluder",
            [](py::handle self, py::handle item) {
                PythonSession& session = Unwrap(self);
                const OccluderShape shape = OccluderArgument(item);
                session.withoutGil([shape](Session& s) { s.selectOccluder(shape); });
            },
            py::arg("item"), kSelectOccluderDoc)
        .def("draw_julesz", press(Press::DrawJulesz), kDrawJuleszDoc)
        .def("draw_sparse", press(Press::DrawSparse), kDrawSparseDoc)
        .def("draw_occluder", press(Press::DrawOccluder), kDrawOccluderDoc)
        .def("draw_all", press(Press::DrawAll), kDrawAllDoc)
        .def("save_left", save(ImageSide::Left), py::arg("file_name"), kSaveLeftDoc)
        .def("save_right", save(ImageSide::Right), py::arg("file_name"), kSaveRightDoc)
        .def_property_readonly("fields", &Fields, kFieldsDoc)
        .def_property(
            "stimulus_type",
            [](py::handle self) {
                return ItemNumber(Unwrap(self).withGil([](const Session& s) { return s.stimulusType(); }));
            },
            [](py::handle self, py::handle item) {
                PythonSession& session = Unwrap(self);
                const StimulusType type = TypeArgument(item);
                session.withGil([type](Session& s) { s.setStimulusType(type); });
            },
            kStimulusTypeDoc)
        .def_property(
            "occluder_shape",
            [](py::handle self) {
                return ItemNumber(Unwrap(self).withGil([](const Session& s) { return s.occluderShape(); }));
            },
            [](py::handle self, py::handle item) {
                PythonSession& session = Unwrap(self);
                const OccluderShape shape = OccluderArgument(item);
                session.withGil([shape](Session& s) { s.setOccluderShape(shape); });
            },
            kOccluderShapeDoc)
        .def(
            "option",
            [](py::handle self, py::handle name) {
                const Option option = OptionArgument(name);
                return OptionResult(option, Unwrap(self).withGil([option](const Session& s) {
                    return s.options().value(option);
                }));
            },
            py::arg("name"), kOptionDoc)
        .def(
            "set_option",
            [](py::handle self, py::handle name, py::handle value) {
                PythonSession& session = Unwrap(self);
                const Option option = OptionArgument(name);
                const OptionValue v = OptionValueArgument(option, value);
                session.withoutGil([&](Session& s) { s.setOption(option, v); });
            },
            py::arg("name"), py::arg("value"), kSetOptionDoc)
        .def("set_options", &SetOptions, py::arg("options"), kSetOptionsDoc)
        .def_property_readonly(
            "options",
            [](py::handle self) { return OptionsResult(Unwrap(self).withGil([](const Session& s) { return s.options(); })); },
            kOptionsDoc)
        .def_property(
            "random_state",
            [](py::handle self) { return Unwrap(self).withGil([](const Session& s) { return s.randomState(); }); },
            [](py::handle self, py::handle value) {
                PythonSession& session = Unwrap(self);
                const std::uint32_t state = RandomStateArgument(value);
                session.withGil([state](Session& s) { s.setRandomState(state); });
            },
            kRandomStateDoc)
        .def_property_readonly("left", &Image<ImageSide::Left>, kLeftDoc)
        .def_property_readonly("right", &Image<ImageSide::Right>, kRightDoc)
        .def_property_readonly("pair", &Pair, kPairDoc)
        .def("__reduce__", &Reduce, kReduceDoc)
        .def("__repr__", &Describe, "__repr__(self)\n--\n\nThe selections and the random state.");
}
