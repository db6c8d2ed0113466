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
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <pthread.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define STEREOPAIR_X86 1
#endif

#include "export/bmp_file.h"
#include "stimulus/errors.h"
#include "stimulus/fields.h"
#include "stimulus/random.h"
#include "stimulus/script.h"
#include "stimulus/selections.h"
#include "stimulus/session.h"

namespace py = pybind11;

namespace stereopair {
namespace {

// ---------------------------------------------------------------- arguments

std::string TypeName(py::handle object) { return Py_TYPE(object.ptr())->tp_name; }

// A new reference from the C API, or the Python error it set.
template <typename T = py::object>
T Steal(PyObject* object) {
    if (!object) throw py::error_already_set();
    return py::reinterpret_steal<T>(object);
}

// Texts reach the core as UTF-8. Bytes that are not UTF-8 (a field quoted in
// an error, a name made by os.fsdecode) travel as lone surrogates, as the
// file system's names do, so every text comes back exactly as it went in.
std::string TextArgument(py::handle text, const char* what) {
    if (!PyUnicode_Check(text.ptr()))
        throw py::type_error(std::string(what) + " must be a str, not " + TypeName(text));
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

// Anything Python takes as an index (int, numpy's integers) but a bool, as a
// long long; nothing if it does not fit one.
std::optional<long long> IntegerArgument(py::handle value, const char* what) {
    PyObject* index = IsBool(value) ? nullptr : PyNumber_Index(value.ptr());
    if (!index) {
        // Only "not an integer" is reworded; anything else raised on the way
        // (a KeyboardInterrupt inside __index__) goes on unchanged.
        if (PyErr_Occurred() && !PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
        PyErr_Clear();
        throw py::type_error(std::string(what) + " must be an int, not " + TypeName(value));
    }
    const py::object owned = Steal(index);
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(index, &overflow);
    if (overflow != 0) return std::nullopt;
    return n;
}

// A field by its number, by its name in the field table, or as "EditN".
Field FieldArgument(py::handle field) {
    if (PyUnicode_Check(field.ptr())) {
        if (const auto found = FieldFromName(TextArgument(field, "a field's name"))) return *found;
        throw py::value_error(UnknownFieldNameMessage(Shown(field)));
    }
    if (IsBool(field) || !PyIndex_Check(field.ptr()))
        throw py::type_error("a field is an int from 1 to " + std::to_string(kFieldCount) + " or a name (str), not " +
                             TypeName(field));
    const auto number = IntegerArgument(field, "a field number");
    if (const auto found = number ? FieldFromNumber(*number) : std::nullopt) return *found;
    throw py::value_error(FieldNumberOutOfRangeMessage(Shown(field)));
}

// New texts for some fields, by FieldIndex, from a mapping of fields (as
// FieldArgument takes them) to texts. Everything is checked here, before
// any field changes.
std::array<std::optional<std::string>, kFieldCount> FieldTextsArgument(py::handle mapping, const char* what) {
    const py::object abc = py::module_::import("collections.abc").attr("Mapping");
    const int isMapping = PyObject_IsInstance(mapping.ptr(), abc.ptr());
    if (isMapping < 0) throw py::error_already_set();
    if (!isMapping)
        throw py::type_error(std::string(what) + " must be a dict (or another mapping) of fields to texts, not " +
                             TypeName(mapping));
    std::array<std::optional<std::string>, kFieldCount> texts;
    std::array<std::string, kFieldCount> keys;
    for (py::handle item : Steal(PyMapping_Items(mapping.ptr()))) {
        const py::tuple pair = py::reinterpret_borrow<py::tuple>(item);
        const Field field = FieldArgument(pair[0]);
        std::string text = TextArgument(pair[1], "a field's text");
        const std::size_t index = FieldIndex(field);
        if (texts[index]) throw py::value_error(FieldGivenTwiceMessage(field, keys[index], Shown(pair[0])));
        keys[index] = Shown(pair[0]);
        texts[index] = std::move(text);
    }
    return texts;
}

// An item of a radio group, by its number.
template <typename Item>
Item ItemArgument(py::handle item, const SelectionGroup& group, std::optional<Item> (*fromItem)(long long)) {
    const auto n = IntegerArgument(item, "an item");
    if (const auto found = n ? fromItem(*n) : std::nullopt) return *found;
    throw py::value_error(ItemOutOfRangeMessage(group, Shown(item)));
}

std::uint32_t RandomStateArgument(py::handle value) {
    const auto n = IntegerArgument(value, "the random state");
    if (const auto state = n ? RandomStateFromNumber(*n) : std::nullopt) return *state;
    throw py::value_error(RandomStateOutOfRangeMessage(Shown(value)));
}

// A NUL would cut the name short on its way to the file system, so that
// another file than the one named would be written. Python's own open()
// refuses such names the same way.
void CheckFileName(const std::string& name) {
    if (name.find('\0') != std::string::npos) throw py::value_error("a file name must not hold a NUL character");
}

// A file name as open() takes it: str, bytes or os.PathLike, a str made
// bytes by the file system's own encoding and error handler (as
// os.fsencode), never by the object's own encode().
std::string FileNameArgument(py::handle name) {
    py::object path = Steal(PyOS_FSPath(name.ptr()));
    if (PyUnicode_Check(path.ptr())) path = Steal(PyUnicode_EncodeFSDefault(path.ptr()));
    std::string bytes(PyBytes_AS_STRING(path.ptr()), static_cast<std::size_t>(PyBytes_GET_SIZE(path.ptr())));
    CheckFileName(bytes);
    return bytes;
}

// ------------------------------------------------------------------- pixels

// A stored pixel's bytes are blue, green, red, 0xFF; an array's are red,
// green, blue. This runs on every read of an image, so it is vectorised
// where the processor allows (about 7 times faster with AVX2).
void ToRgbPortable(const Pixel* in, std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, out += 3) {
        const Pixel p = in[i];
        out[0] = static_cast<std::uint8_t>(p >> 16);
        out[1] = static_cast<std::uint8_t>(p >> 8);
        out[2] = static_cast<std::uint8_t>(p);
    }
}

#if STEREOPAIR_X86
// Eight pixels a step: each 128-bit lane turns four words into twelve
// bytes, then the two lanes' bytes are packed together. Every store writes
// eight bytes past its own, which the next store overwrites; the last
// pixels go the portable way.
__attribute__((target("avx2"))) void ToRgbAvx2(const Pixel* in, std::uint8_t* out, std::size_t count) {
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                                           2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i pack = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    std::size_t i = 0;
    for (; i + 11 <= count; i += 8, out += 24) {
        const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i rgb = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(words, order), pack);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), rgb);
    }
    ToRgbPortable(in + i, out, count - i);
}
#endif

using ToRgbFunction = void (*)(const Pixel*, std::uint8_t*, std::size_t);

ToRgbFunction ChooseToRgb() {
#if STEREOPAIR_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return ToRgbAvx2;
#endif
    return ToRgbPortable;
}

const ToRgbFunction ToRgb = ChooseToRgb();

constexpr std::size_t kRgbBytes = 3 * static_cast<std::size_t>(kPixelCount);

// The way back, for a stored state: every pixel word is a colour's.
void FromRgb(const std::uint8_t* in, Pixel* out) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(kPixelCount); ++i, in += 3)
        out[i] = PixelFromColor(ColorValue{in[0]} | ColorValue{in[1]} << 8 | ColorValue{in[2]} << 16);
}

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

// The memory of arrays that have gone, kept for the next ones. A fresh
// 270 KB block from the allocator is often fresh pages from the system, whose
// first writes cost more than the conversion itself, on every read.
class RgbBufferPool {
public:
    std::unique_ptr<std::uint8_t[]> take() {
        {
            const std::lock_guard lock(lock_);
            if (!free_.empty()) {
                auto buffer = std::move(free_.back());
                free_.pop_back();
                return buffer;
            }
        }
        return std::make_unique_for_overwrite<std::uint8_t[]>(kRgbBytes);
    }

    void give(std::uint8_t* buffer) {
        std::unique_ptr<std::uint8_t[]> owned(buffer);
        const std::lock_guard lock(lock_);
        if (free_.size() < kKept) free_.push_back(std::move(owned));
    }

    Lock& lock() { return lock_; }

private:
    static constexpr std::size_t kKept = 4;  // a pair or two held by the experiment
    Lock lock_;
    std::vector<std::unique_ptr<std::uint8_t[]>> free_;
};

// Made when the module loads and never destroyed: an array may outlive the
// module's other statics at exit.
RgbBufferPool* g_bufferPool = nullptr;

// A new array that owns `buffer`, so nothing done to it reaches the session.
py::array_t<std::uint8_t> RgbArray(std::unique_ptr<std::uint8_t[]> buffer) {
    const py::capsule owner(buffer.get(), [](void* memory) { g_bufferPool->give(static_cast<std::uint8_t*>(memory)); });
    return py::array_t<std::uint8_t>(std::vector<py::ssize_t>{kImageSide, kImageSide, 3}, buffer.release(), owner);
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

class PythonSession;

// Every session made, by its Python object; one made by Session.__new__
// alone has none, and pybind11 would hand over unmade memory for it. Read
// and changed with the GIL held; never destroyed, as a session may outlive
// the module's statics at exit.
std::unordered_map<PyObject*, PythonSession*>& MadeSessions() {
    static auto* const made = new std::unordered_map<PyObject*, PythonSession*>;
    return *made;
}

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
    // The saver's address is held by the session.
    PythonSession(const PythonSession&) = delete;
    PythonSession& operator=(const PythonSession&) = delete;

    // For work that takes a while (painting, writing a file): without the GIL.
    template <typename Body>
    decltype(auto) withoutGil(Body&& body) {
        const GilFree free;
        const CallHold call(*this, CallHold::kWait);
        const std::lock_guard work(work_);
        return std::forward<Body>(body)(session_);
    }

    // For a quick read or change: the GIL is kept, and let go only to wait
    // while another thread has the session.
    template <typename Body>
    decltype(auto) withGil(Body&& body) {
        const CallHold call(*this, CallHold::kWithGil);
        const std::lock_guard work(work_);
        return std::forward<Body>(body)(session_);
    }

    // The steps in order, as one call. On the thread that handles signals,
    // Python's signal handlers run between steps at least every 10 ms of
    // work, so that Ctrl-C ends a long run; whatever they raise ends it.
    void run(const std::vector<Step>& steps) {
        if (!HandlesSignals()) {
            withoutGil([&](Session& s) {
                for (const Step& step : steps) s.apply(step);
            });
            return;
        }
        const CallHold call(*this, CallHold::kWithGil);
        std::size_t next = 0;
        while (next < steps.size()) {
            {
                const GilFree free;
                const std::lock_guard work(work_);
                const auto check = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
                do session_.apply(steps[next++]);
                while (next < steps.size() && std::chrono::steady_clock::now() < check);
            }
            if (next < steps.size() && PyErr_CheckSignals() != 0) throw py::error_already_set();
        }
    }

    // Back to how a new session starts, start-up pair painted.
    void reset() {
        withoutGil([](Session& s) {
            s.restore(SessionState{});
            s.activate();
        });
    }

    // Once its object holds it.
    void madeFor(py::handle self) {
        object_ = self.ptr();
        MadeSessions()[object_] = this;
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

    PyObject* object_ = nullptr;
    Lock call_;
    std::atomic<std::thread::id> callOwner_;
    int callDepth_ = 0;
    Lock work_;
    BmpFileSaver saver_;
    Session session_{&saver_};
};

// Every live session. Before fork, the forking thread waits for each one's
// work to end and keeps the others from starting, so that the child sees
// only whole actions, as every reader does; in the child, where only that
// thread lives, every lock is let go.
class Sessions {
public:
    static void add(PythonSession* session) {
        const std::lock_guard lock(lock_);
        all().push_back(session);
    }
    static void remove(PythonSession* session) {
        const std::lock_guard lock(lock_);
        all().erase(std::find(all().begin(), all().end(), session));
    }

    static void beforeFork() {
        lock_.lock();
        for (PythonSession* session : all()) session->holdWork();
        g_bufferPool->lock().lock();
    }
    static void afterForkInParent() {
        g_bufferPool->lock().unlock();
        for (PythonSession* session : all()) session->releaseWork();
        lock_.unlock();
    }
    static void afterForkInChild() {
        g_bufferPool->lock().forget();
        for (PythonSession* session : all()) session->forgetOtherThreads();
        lock_.forget();
        g_exitGate.forgetOthers();
        g_signalThread.store(PyThread_get_thread_ident(), std::memory_order_relaxed);
    }

private:
    static std::vector<PythonSession*>& all() {
        static auto* const sessions = new std::vector<PythonSession*>;  // never destroyed, as MadeSessions
        return *sessions;
    }
    static inline Lock lock_;
};

PythonSession::PythonSession() {
    session_.activate();
    Sessions::add(this);
}
PythonSession::PythonSession(SessionState state) : session_(std::move(state), &saver_) { Sessions::add(this); }
PythonSession::~PythonSession() {
    if (object_) MadeSessions().erase(object_);
    Sessions::remove(this);
}

// Set when the module loads.
PyTypeObject* g_sessionType = nullptr;
PyObject* g_actionError = nullptr;

// The session behind `self`, or null for an object never made.
PythonSession* Made(py::handle self) {
    if (!PyObject_TypeCheck(self.ptr(), g_sessionType))
        throw py::type_error("a stereopair.Session method needs a stereopair.Session, not " + TypeName(self));
    const auto& made = MadeSessions();
    const auto found = made.find(self.ptr());
    return found == made.end() ? nullptr : found->second;
}

PythonSession& Unwrap(py::handle self) {
    if (PythonSession* session = Made(self)) return *session;
    throw py::type_error("this stereopair.Session was never made: use stereopair.Session(), or copy or unpickle one");
}

void Run(py::handle self, py::handle tokens) {
    PythonSession& session = Unwrap(self);
    if (PyUnicode_Check(tokens.ptr()) || PyBytes_Check(tokens.ptr()))
        throw py::type_error("run takes a list of tokens, not a single " + TypeName(tokens) +
                             "; write run([\"draw-all\"])");
    std::vector<Step> steps;
    for (py::handle token : py::iter(tokens)) {
        const std::string text = TextArgument(token, "a token");
        auto step = ParseToken(text);
        // Its arrays and pickles are the window's size, so options wait for their own calls.
        if (step && std::holds_alternative<SetOption>(*step)) step.reset();
        if (!step)
            throw py::value_error("cannot use the token " + Shown(token) +
                                  "; help(stereopair.Session.run) lists the tokens");
        if (const auto* save = std::get_if<SaveImage>(&*step)) CheckFileName(save->fileName);
        steps.push_back(std::move(*step));
    }
    session.run(steps);
}

py::dict Fields(py::handle self) {
    const auto texts = Unwrap(self).withGil([](const Session& s) { return s.state().fields; });
    py::dict fields;
    for (const FieldRow& row : kFieldTable) fields[TextResult(row.name)] = TextResult(texts[FieldIndex(row.field)]);
    return fields;
}

void SetFields(py::handle self, py::handle fields) {
    PythonSession& session = Unwrap(self);
    auto texts = FieldTextsArgument(fields, "fields");
    session.withGil([&](Session& s) {
        for (const FieldRow& row : kFieldTable)
            if (auto& text = texts[FieldIndex(row.field)]) s.setField(row.field, std::move(*text));
    });
}

// Reading the images keeps the GIL: a conversion takes a few microseconds,
// less than letting the GIL go and taking it back may cost.
template <ImageSide side>
py::array_t<std::uint8_t> Image(py::handle self) {
    PythonSession& session = Unwrap(self);
    auto rgb = g_bufferPool->take();
    session.withGil([&](const Session& s) { ToRgb(s.pair()[side].data(), rgb.get(), kPixelCount); });
    return RgbArray(std::move(rgb));
}

py::tuple Pair(py::handle self) {
    PythonSession& session = Unwrap(self);
    std::pair rgb{g_bufferPool->take(), g_bufferPool->take()};
    session.withGil([&](const Session& s) {
        ToRgb(s.pair().left.data(), rgb.first.get(), kPixelCount);
        ToRgb(s.pair().right.data(), rgb.second.get(), kPixelCount);
    });
    // Both arrays are made before either is handed out, so neither buffer is lost if one fails.
    auto left = RgbArray(std::move(rgb.first));
    auto right = RgbArray(std::move(rgb.second));
    return py::make_tuple(std::move(left), std::move(right));
}

std::string Describe(py::handle self) {
    const auto [type, occluder, random] = Unwrap(self).withGil([](const Session& s) {
        return std::tuple{ItemNumber(s.stimulusType()), ItemNumber(s.occluderShape()), s.randomState()};
    });
    return "<stereopair.Session type=" + std::to_string(type) + " occluder=" + std::to_string(occluder) +
           " random_state=" + std::to_string(random) + ">";
}

// ------------------------------------------------------- copies and pickles

// A session's state as a dict of plain values: what a pickle holds, and what
// a copy is made from. "left" and "right" hold each image's RGB bytes (as the
// arrays hold them) and its painting state.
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
    const auto newBytes = [] {
        return Steal<py::bytes>(PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(kRgbBytes)));
    };
    py::bytes left = newBytes(), right = newBytes();
    const auto bytesOf = [](const py::bytes& b) { return reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(b.ptr())); };
    // New bytes objects that nothing else sees yet, filled without the GIL.
    struct {
        std::array<std::string, kFieldCount> fields;
        StimulusType stimulusType;
        OccluderShape occluderShape;
        std::uint32_t random;
        bool activated;
        StimulusImage::PaintingState left, right;
    } plain;
    session.withoutGil([&](const Session& s) {
        const SessionState& state = s.state();
        ToRgb(state.pair.left.data(), bytesOf(left), kPixelCount);
        ToRgb(state.pair.right.data(), bytesOf(right), kPixelCount);
        plain = {state.fields,       state.stimulusType,  state.occluderShape, state.random.value, state.activated,
                 state.pair.left.paintingState(), state.pair.right.paintingState()};
    });
    py::dict fields;
    for (const FieldRow& row : kFieldTable)
        fields[TextResult(row.name)] = TextResult(plain.fields[FieldIndex(row.field)]);
    py::dict state;
    state["format"] = py::int_(kStateFormat);
    state["fields"] = std::move(fields);
    state["stimulus_type"] = py::int_(ItemNumber(plain.stimulusType));
    state["occluder_shape"] = py::int_(ItemNumber(plain.occluderShape));
    state["random_state"] = py::int_(plain.random);
    state["activated"] = py::bool_(plain.activated);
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
        const auto n = IntegerArgument(value, name(key).c_str());
        if (!n || *n < 0 || *n > 0xFFFFFFFFLL)
            throw py::value_error(name(key) + " must be 0 to 4294967295, not " + Shown(value));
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
    if (static_cast<std::size_t>(PyBytes_GET_SIZE(pixels.ptr())) != kRgbBytes)
        throw py::value_error(reader.name("rgb") + " must hold " + std::to_string(kRgbBytes) + " bytes, not " +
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
    const auto texts = FieldTextsArgument(reader.entry("fields"), reader.name("fields").c_str());
    for (const FieldRow& row : kFieldTable) {
        const auto& text = texts[FieldIndex(row.field)];
        if (!text) throw py::value_error(reader.name("fields") + " has no \"" + std::string(row.name) + "\"");
        state.fields[FieldIndex(row.field)] = *text;
    }
    state.stimulusType = ItemArgument(reader.entry("stimulus_type"), kTypeGroup, StimulusTypeFromItem);
    state.occluderShape = ItemArgument(reader.entry("occluder_shape"), kOccluderGroup, OccluderShapeFromItem);
    state.random.value = RandomStateArgument(reader.entry("random_state"));
    state.activated = reader.flag("activated");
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
    FromRgb(bytesOf(leftPixels), state.pair.left.data());
    FromRgb(bytesOf(rightPixels), state.pair.right.data());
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
    py::cast<PythonSession*>(self)->madeFor(self);
}

void SetStateOfNew(py::handle self, py::handle state) {
    if (Made(self))
        throw py::type_error(
            "this stereopair.Session is made already; __setstate__ makes a new one from a state, as "
            "copy.copy and pickle.loads do");
    const auto [session, attributes] = SplitState(self, state);
    const py::handle make(g_makeFromState);
    make(self, session);
    py::cast<PythonSession*>(self)->madeFor(self);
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

// The fields' names, as lines of "  name  EditN", for the docstrings.
std::string FieldNameLines(const char* indent) {
    std::string lines;
    for (const FieldRow& row : kFieldTable) {
        std::string line = indent + std::string(row.name);
        line.resize(std::string_view(indent).size() + 25, ' ');
        lines += line + "Edit" + std::to_string(FieldNumber(row.field)) + "\n";
    }
    return lines;
}

const char* const kModuleDoc = R"doc(Stereo stimulus pairs as NumPy arrays.

A Session is the window's state in the experiment's own process: fourteen
field texts, the "type" and "occluder" selections, the random state and the
two 300 x 300 images. Its actions paint exactly the pixels the window and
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
    "cannot be created or written. str(error) is the error box's text. kind says\n"
    "which of the four it was (\"not-a-number\", \"division-by-zero\", \"cannot-create\",\n"
    "\"write-error\"); field names the field for \"not-a-number\", else it is None.\n"
    "What the action painted before it failed stays, and the session stays usable.";

std::string SessionDoc() {
    return R"doc(The window's state and actions, without the window.

A new session starts as the window does: every field at its default, the
"type" group at item 2 ("capture (Julesz)"), the "occluder" group at item 0
("rectangle"), random state 0, and the start-up dense pair painted.

Every action reads the fields as they are when it starts. An action that
fails raises ActionError; what it painted before the failure stays, as in the
window, and the session stays usable.

Fields are named by number (1 to 14), as "Edit1" to "Edit14", or by name:
)doc" + FieldNameLines("  ") +
           R"doc(
A session may be used from several threads: each call is done whole before
another starts (pair reads both images of one moment), and painting, saving,
run, copying and making a session let other threads (and other sessions) run
meanwhile. A forked child may use the sessions it inherits. copy.copy,
copy.deepcopy and pickle give an independent session with the same fields,
selections, images and random state; a subclass's copy keeps its
attributes.)doc";
}

std::string RunDoc() {
    return R"doc(run(self, tokens)
--

Run batch tokens from left to right, as stereopair-batch does.

tokens is a list (or any iterable) of str:
  NAME=TEXT           set a field to TEXT, taken as given; NAME is EditN
                      (N 1-14) or the field's name:
)doc" + FieldNameLines("                        ") +
           R"doc(  type=N              select item N (0-2) of "type"; redraws if it moved
  occluder=N          select item N (0-1) of "occluder"; redraws if it moved
  draw-julesz, draw-sparse, draw-occluder, draw-all
                      press that button
  save-left=FILE      write the left image as a BMP file named FILE
  save-right=FILE     write the right image as a BMP file named FILE
  state=N             set the random state (0-4294967295)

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

Set a field's text (a str, taken as given, spaces included). Nothing is
drawn; the next action reads it. field is a number (1-14), a name (e.g.
"disparity"; help(stereopair.Session) lists them) or "EditN".)doc";

const char* const kSetFieldsDoc = R"doc(set_fields(self, fields)
--

Set several fields at once: fields maps fields (number, name or "EditN", as
set_field takes them) to texts, e.g. {"disparity": "-6", 14: "3"}. Every key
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
    "The selected item of \"type\", an int 0-2 (read only: select_type moves it).";

const char* const kOccluderShapeDoc =
    "The selected item of \"occluder\", an int 0-1 (read only: select_occluder moves it).";

const char* const kRandomStateDoc =
    "The random state, an int 0 ... 4294967295. Every draw advances it; setting it\n"
    "makes the next actions repeat the pictures that followed that state.";

const char* const kLeftDoc =
    "A new numpy.ndarray of shape (300, 300, 3), dtype uint8, holding the left image\n"
    "as RGB, row 0 at the top. Each read makes a fresh copy; changing it changes\n"
    "nothing else. Another thread's action never shows half done in it.";

const char* const kRightDoc =
    "A new numpy.ndarray of shape (300, 300, 3), dtype uint8, holding the right\n"
    "image as RGB, row 0 at the top. Each read makes a fresh copy; changing it\n"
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
"random_state", "activated", and "left" and "right", each image's RGB
bytes with its painting state. A session already made refuses a state
(TypeError).)doc";

}  // namespace
}  // namespace stereopair

PYBIND11_MODULE(_stereopair, m) {
    using namespace stereopair;
    // The docstrings carry their own signatures, in the form inspect and help() read.
    py::options options;
    options.disable_function_signatures();

    // NumPy's C API is looked up once, behind a function-local static, by
    // the first dtype made. Done here, while the module loads, no thread ever
    // waits for the GIL inside that static's guard while another holds the
    // GIL and waits for the guard.
    py::dtype::of<std::uint8_t>();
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
        } catch (const ActionError& e) {
            try {
                // message(), not what(): a quoted field may hold a NUL.
                py::object error = py::handle(g_actionError)(TextResult(ErrorBoxText(e.message())));
                error.attr("kind") = TextResult(ErrorKindName(e.kind()));
                error.attr("field") = e.field() ? py::object(TextResult(FieldName(*e.field()))) : py::none();
                PyErr_SetObject(g_actionError, error.ptr());
            } catch (py::error_already_set& failed) {
                failed.restore();
            }
        }
    });

    py::class_<PythonSession> session(m, "Session", SessionDoc().c_str());
    g_sessionType = reinterpret_cast<PyTypeObject*>(session.ptr());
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
                std::string value = TextArgument(text, "a field's text");
                session.withGil([&](Session& s) { s.setField(f, std::move(value)); });
            },
            py::arg("field"), py::arg("text"), kSetFieldDoc)
        .def("set_fields", &SetFields, py::arg("fields"), kSetFieldsDoc)
        .def(
            "select_type",
            [](py::handle self, py::handle item) {
                PythonSession& session = Unwrap(self);
                const StimulusType type = ItemArgument(item, kTypeGroup, StimulusTypeFromItem);
                session.withoutGil([type](Session& s) { s.selectType(type); });
            },
            py::arg("item"), kSelectTypeDoc)
        .def(
            "select_occluder",
            [](py::handle self, py::handle item) {
                PythonSession& session = Unwrap(self);
                const OccluderShape shape = ItemArgument(item, kOccluderGroup, OccluderShapeFromItem);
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
        .def_property_readonly(
            "stimulus_type",
            [](py::handle self) {
                return ItemNumber(Unwrap(self).withGil([](const Session& s) { return s.stimulusType(); }));
            },
            kStimulusTypeDoc)
        .def_property_readonly(
            "occluder_shape",
            [](py::handle self) {
                return ItemNumber(Unwrap(self).withGil([](const Session& s) { return s.occluderShape(); }));
            },
            kOccluderShapeDoc)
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
