// The Python module: a session of the same core the window and the batch
// tool drive, with its two images as NumPy arrays.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define STEREOPAIR_X86 1
#endif

#include "export/bmp_file.h"
#include "stimulus/errors.h"
#include "stimulus/fields.h"
#include "stimulus/script.h"
#include "stimulus/session.h"

namespace py = pybind11;

namespace stereopair {
namespace {

// ---------------------------------------------------------------- arguments

std::string TypeName(py::handle object) { return Py_TYPE(object.ptr())->tp_name; }

std::string Repr(py::handle object) { return py::repr(object).cast<std::string>(); }

// Texts reach the core as UTF-8. Bytes that are not UTF-8 (a field quoted in
// an error, a name made by os.fsdecode) travel as lone surrogates, as the
// file system's names do, so every text comes back exactly as it went in.
std::string TextArgument(py::handle text, const char* what) {
    if (!PyUnicode_Check(text.ptr()))
        throw py::type_error(std::string(what) + " must be a str, not " + TypeName(text));
    const auto bytes =
        py::reinterpret_steal<py::object>(PyUnicode_AsEncodedString(text.ptr(), "utf-8", "surrogateescape"));
    if (!bytes) throw py::error_already_set();
    return {PyBytes_AS_STRING(bytes.ptr()), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes.ptr()))};
}

py::str TextResult(const std::string& text) {
    PyObject* decoded = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape");
    if (!decoded) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(decoded);
}

bool IsBool(py::handle value) {
    const std::string_view type = Py_TYPE(value.ptr())->tp_name;
    return PyBool_Check(value.ptr()) || type == "numpy.bool_" || type == "numpy.bool";
}

// Anything Python takes as an index (int, numpy's integers) but a bool, as a
// long long; nothing if it does not fit one.
std::optional<long long> IntegerArgument(py::handle value, const char* what) {
    const auto index = IsBool(value) ? py::object() : py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!index) {
        PyErr_Clear();
        throw py::type_error(std::string(what) + " must be an int, not " + TypeName(value));
    }
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    if (overflow != 0) return std::nullopt;
    return n;
}

const char* const kFieldNames = "disparity, dot-size, occluder-top, occluder-bottom, occluder-gray or Edit1 to Edit14";

// A field by its number, or by a name a batch token gives it before its "=".
Field FieldArgument(py::handle field) {
    if (PyUnicode_Check(field.ptr())) {
        const std::string name = TextArgument(field, "a field's name");
        if (name.find('=') == std::string::npos)
            if (const auto step = ParseToken(name + "="))
                if (const auto* set = std::get_if<SetField>(&*step)) return set->field;
        throw py::value_error("there is no field named " + Repr(field) + "; the names are " + kFieldNames);
    }
    if (IsBool(field) || !PyIndex_Check(field.ptr()))
        throw py::type_error("a field is an int from 1 to 14 or a name (str), not " + TypeName(field));
    const auto number = IntegerArgument(field, "a field number");
    if (const auto found = number ? FieldFromNumber(*number) : std::nullopt) return *found;
    throw py::value_error("there is no field " + Repr(field) + "; the fields are numbered 1 to 14");
}

// An item of a radio group, by its number.
template <typename Item>
Item ItemArgument(py::handle item, const SelectionGroup& group, std::optional<Item> (*fromItem)(long long)) {
    const auto n = IntegerArgument(item, "an item");
    if (const auto found = n ? fromItem(*n) : std::nullopt) return *found;
    throw py::value_error(ItemOutOfRangeMessage(group, Repr(item)));
}

// A NUL would cut the name short on its way to the file system, so that
// another file than the one named would be written. Python's own open()
// refuses such names the same way.
void CheckFileName(const std::string& name) {
    if (name.find('\0') != std::string::npos) throw py::value_error("a file name must not hold a NUL character");
}

// A file name as os.fsencode gives it: str, bytes or any os.PathLike.
std::string FileNameArgument(py::handle name) {
    const py::object encoded = py::module_::import("os").attr("fsencode")(name);
    std::string bytes = encoded.cast<std::string>();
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

// The memory of arrays that have gone, kept for the next ones. A fresh
// 270 KB block from the allocator is often fresh pages from the system, whose
// first writes cost more than the conversion itself, on every read.
class RgbBufferPool {
public:
    std::unique_ptr<std::uint8_t[]> take() {
        {
            const std::lock_guard lock(mutex_);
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
        const std::lock_guard lock(mutex_);
        if (free_.size() < kKept) free_.push_back(std::move(owned));
    }

private:
    static constexpr std::size_t kKept = 4;  // a pair or two held by the experiment
    std::mutex mutex_;
    std::vector<std::unique_ptr<std::uint8_t[]>> free_;
};

// Never destroyed: an array may outlive the module's other statics at exit.
RgbBufferPool& BufferPool() {
    static auto* const pool = new RgbBufferPool;
    return *pool;
}

// A fresh array with memory of its own, so nothing done to it reaches the session.
py::array_t<std::uint8_t> RgbArray(const StimulusImage& image) {
    auto buffer = BufferPool().take();
    ToRgb(image.data(), buffer.get(), kPixelCount);
    const py::capsule owner(buffer.get(), [](void* memory) { BufferPool().give(static_cast<std::uint8_t*>(memory)); });
    return py::array_t<std::uint8_t>(std::vector<py::ssize_t>{kImageSide, kImageSide, 3}, buffer.release(), owner);
}

// ------------------------------------------------------------------ session

// The saver lives as long as the session that holds its address, so a copy
// would point into another object.
class PythonSession {
public:
    PythonSession() { session_.activate(); }
    PythonSession(const PythonSession&) = delete;
    PythonSession& operator=(const PythonSession&) = delete;
    Session& session() { return session_; }
    const Session& session() const { return session_; }

private:
    BmpFileSaver saver_;
    Session session_{&saver_};
};

void Run(PythonSession& self, py::handle tokens) {
    if (PyUnicode_Check(tokens.ptr()) || PyBytes_Check(tokens.ptr()))
        throw py::type_error("run takes a list of tokens, not a single " + TypeName(tokens) +
                             "; write run([\"draw-all\"])");
    std::vector<Step> steps;
    for (py::handle token : py::iter(tokens)) {
        const std::string text = TextArgument(token, "a token");
        auto step = ParseToken(text);
        if (!step)
            throw py::value_error("cannot use the token " + Repr(token) +
                                  "; help(stereopair.Session.run) lists the tokens");
        if (const auto* save = std::get_if<SaveImage>(&*step)) CheckFileName(save->fileName);
        steps.push_back(std::move(*step));
    }
    for (const Step& step : steps) self.session().apply(step);
}

std::string Describe(const PythonSession& self) {
    const Session& s = self.session();
    return "<stereopair.Session type=" + std::to_string(ItemNumber(s.stimulusType())) +
           " occluder=" + std::to_string(ItemNumber(s.occluderShape())) + " random_state=" + std::to_string(s.randomState()) +
           ">";
}

// ------------------------------------------------------------------ texts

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
    "cannot be created or written. str(error) is the error box's text. What the\n"
    "action painted before it failed stays, and the session stays usable.";

const char* const kSessionDoc = R"doc(The window's state and actions, without the window.

A new session starts as the window does: every field at its default, the
"type" group at item 2 ("capture (Julesz)"), the "occluder" group at item 0
("rectangle"), random state 0, and the start-up dense pair painted.

Every action reads the fields as they are when it starts. An action that
fails raises ActionError; what it painted before the failure stays, as in the
window, and the session stays usable.

Fields are named by number (1 to 14, as Edit1 to Edit14) or by a batch
token's name: disparity (13), dot-size (14), occluder-top (10),
occluder-bottom (11), occluder-gray (6), or "Edit1" to "Edit14".)doc";

const char* const kRunDoc = R"doc(run(self, tokens, /)
--

Run batch tokens from left to right, as stereopair-batch does.

tokens is a list (or any iterable) of str:
  EditN=TEXT          set field EditN (N 1-14) to TEXT, taken as given
  disparity=TEXT      Edit13       dot-size=TEXT         Edit14
  occluder-top=TEXT   Edit10       occluder-bottom=TEXT  Edit11
  occluder-gray=TEXT  Edit6
  type=N              select item N (0-2) of "type"; redraws if it moved
  occluder=N          select item N (0-1) of "occluder"; redraws if it moved
  draw-julesz, draw-sparse, draw-occluder, draw-all
                      press that button
  save-left=FILE      write the left image as a BMP file named FILE
  save-right=FILE     write the right image as a BMP file named FILE
  state=N             set the random state (0-4294967295)

Every token is checked before any runs: one that cannot be used raises
ValueError and nothing runs. Then they run in order; the first action that
fails raises ActionError, the tokens before it keep their effect and the
ones after it do not run.)doc";

const char* const kFieldDoc = R"doc(field(self, field, /)
--

The text of a field, by number (1-14) or name (e.g. "disparity").)doc";

const char* const kSetFieldDoc = R"doc(set_field(self, field, text, /)
--

Set a field's text (a str, taken as given, spaces included). Nothing is
drawn; the next action reads it. field is a number (1-14) or a name:
disparity, dot-size, occluder-top, occluder-bottom, occluder-gray, EditN.)doc";

const char* const kSelectTypeDoc = R"doc(select_type(self, item, /)
--

Select item 0-2 of "type": 0 "phantom (sparse)", 1 "capture (sparse)",
2 "capture (Julesz)". When the selection moves, the stereogram of the new
type is drawn; selecting the item already selected does nothing.)doc";

const char* const kSelectOccluderDoc = R"doc(select_occluder(self, item, /)
--

Select item 0-1 of "occluder": 0 "rectangle", 1 "diamond". When the
selection moves, the stereogram of the selected type is redrawn (not the
occluder), as in the window; selecting the item already selected does
nothing.)doc";

const char* const kDrawJuleszDoc = R"doc(draw_julesz(self, /)
--

Press "draw Julesz": paint a dense random-dot pair.)doc";

const char* const kDrawSparseDoc = R"doc(draw_sparse(self, /)
--

Press "draw sparse": paint a sparse jittered-dot pair of the selected type.)doc";

const char* const kDrawOccluderDoc = R"doc(draw_occluder(self, /)
--

Press "draw occluder": paint the selected occluder over both images.)doc";

const char* const kDrawAllDoc = R"doc(draw_all(self, /)
--

Press "draw all": redraw the stereogram of the selected type.)doc";

const char* const kSaveLeftDoc = R"doc(save_left(self, file_name, /)
--

Write the left image as a 32-bit BMP file: the same bytes, written as
safely, as the window's save. file_name is a str, bytes or os.PathLike,
used unchanged. A file that cannot be created or written raises
ActionError.)doc";

const char* const kSaveRightDoc = R"doc(save_right(self, file_name, /)
--

Write the right image as a 32-bit BMP file: the same bytes, written as
safely, as the window's save. file_name is a str, bytes or os.PathLike,
used unchanged. A file that cannot be created or written raises
ActionError.)doc";

const char* const kRandomStateDoc =
    "The random state, an int 0 ... 4294967295. Every draw advances it; setting it\n"
    "makes the next actions repeat the pictures that followed that state.";

const char* const kLeftDoc =
    "The left image: a new numpy.ndarray of shape (300, 300, 3), dtype uint8, RGB,\n"
    "row 0 at the top. Each read makes a fresh copy; changing it changes nothing else.";

const char* const kRightDoc =
    "The right image: a new numpy.ndarray of shape (300, 300, 3), dtype uint8, RGB,\n"
    "row 0 at the top. Each read makes a fresh copy; changing it changes nothing else.";

}  // namespace
}  // namespace stereopair

PYBIND11_MODULE(stereopair, m) {
    using namespace stereopair;
    // The docstrings carry their own signatures, in the form inspect and help() read.
    py::options options;
    options.disable_function_signatures();

    m.doc() = kModuleDoc;

    static PyObject* const actionError =
        PyErr_NewExceptionWithDoc("stereopair.ActionError", kActionErrorDoc, nullptr, nullptr);
    if (!actionError) throw py::error_already_set();
    m.add_object("ActionError", py::handle(actionError));
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const ActionError& e) {
            // message(), not what(): a quoted field may hold a NUL.
            PyErr_SetObject(actionError, TextResult(ErrorBoxText(e.message())).ptr());
        }
    });

    py::class_<PythonSession>(m, "Session", kSessionDoc)
        .def(py::init<>(), "__init__(self, /)\n--\n\nA session as the window starts, start-up pair painted.")
        .def("run", &Run, kRunDoc)
        .def(
            "field", [](const PythonSession& self, py::handle field) {
                return TextResult(self.session().field(FieldArgument(field)));
            },
            kFieldDoc)
        .def(
            "set_field",
            [](PythonSession& self, py::handle field, py::handle text) {
                const Field f = FieldArgument(field);
                self.session().setField(f, TextArgument(text, "a field's text"));
            },
            kSetFieldDoc)
        .def(
            "select_type",
            [](PythonSession& self, py::handle item) {
                self.session().selectType(ItemArgument(item, kTypeGroup, StimulusTypeFromItem));
            },
            kSelectTypeDoc)
        .def(
            "select_occluder",
            [](PythonSession& self, py::handle item) {
                self.session().selectOccluder(ItemArgument(item, kOccluderGroup, OccluderShapeFromItem));
            },
            kSelectOccluderDoc)
        .def("draw_julesz", [](PythonSession& self) { self.session().press(Press::DrawJulesz); }, kDrawJuleszDoc)
        .def("draw_sparse", [](PythonSession& self) { self.session().press(Press::DrawSparse); }, kDrawSparseDoc)
        .def(
            "draw_occluder", [](PythonSession& self) { self.session().press(Press::DrawOccluder); }, kDrawOccluderDoc)
        .def("draw_all", [](PythonSession& self) { self.session().press(Press::DrawAll); }, kDrawAllDoc)
        .def(
            "save_left",
            [](PythonSession& self, py::handle name) { self.session().save(ImageSide::Left, FileNameArgument(name)); },
            kSaveLeftDoc)
        .def(
            "save_right",
            [](PythonSession& self, py::handle name) {
                self.session().save(ImageSide::Right, FileNameArgument(name));
            },
            kSaveRightDoc)
        .def_property(
            "random_state", [](const PythonSession& self) { return self.session().randomState(); },
            [](PythonSession& self, py::handle value) {
                const auto n = IntegerArgument(value, "the random state");
                if (!n || *n < 0 || *n > UINT32_MAX)
                    throw py::value_error("the random state must be 0 to 4294967295, not " + Repr(value));
                self.session().setRandomState(static_cast<std::uint32_t>(*n));
            },
            kRandomStateDoc)
        .def_property_readonly(
            "left", [](const PythonSession& self) { return RgbArray(self.session().pair().left); }, kLeftDoc)
        .def_property_readonly(
            "right", [](const PythonSession& self) { return RgbArray(self.session().pair().right); }, kRightDoc)
        .def("__repr__", &Describe, "__repr__(self, /)\n--\n\nThe selections and the random state.");
}
