// The Python module: a session of the same core the window and the batch
// tool drive, with its two images as NumPy arrays. Each concern has its own
// file: arguments (Python's values), threads (locks, the GIL, fork, exit),
// arrays, the shared session, its state for copies and pickles, the class
// and its docstrings; here the module is put together and failures become
// Python's exceptions.

#include <pybind11/pybind11.h>

#include <exception>
#include <string>

#include "arguments.h"
#include "arrays.h"
#include "bindings/common/action_errors.h"
#include "bindings/common/refusals.h"
#include "docstrings.h"
#include "session_type.h"
#include "stimulus/display_units.h"
#include "threads.h"

namespace py = pybind11;

namespace stereopair::python {
namespace {

PyObject* g_actionError = nullptr;  // set when the module loads

// Every failure as the binding layer sorts it; what it does not know
// (pybind11's own, a Python error already set) goes on to pybind11.
void Translate(std::exception_ptr thrown) {
    if (!thrown) return;
    const auto failure = bindings::DescribeFailure(thrown);
    if (!failure) std::rethrow_exception(thrown);
    switch (failure->kind) {
    case bindings::Failure::Kind::WrongType: PyErr_SetString(PyExc_TypeError, failure->message.c_str()); return;
    case bindings::Failure::Kind::WrongValue: PyErr_SetString(PyExc_ValueError, failure->message.c_str()); return;
    case bindings::Failure::Kind::OutOfMemory: PyErr_NoMemory(); return;
    case bindings::Failure::Kind::Action:
        try {
            py::object error = py::handle(g_actionError)(TextResult(failure->message));
            error.attr("kind") = TextResult(failure->action.kind);
            error.attr("field") =
                failure->action.field.empty() ? py::none() : py::object(TextResult(failure->action.field));
            PyErr_SetObject(g_actionError, error.ptr());
        } catch (py::error_already_set& failed) {
            failed.restore();
        }
        return;
    }
}

}  // namespace
}  // namespace stereopair::python

PYBIND11_MODULE(_stereopair, m) {
    using namespace stereopair;
    using namespace stereopair::python;
    // The docstrings carry their own signatures, in the form inspect and help() read.
    py::options options;
    options.disable_function_signatures();

    StartArrays();
    StartThreads();

    m.doc() = kModuleDoc;
    m.attr("__version__") = STEREOPAIR_VERSION;

    g_actionError = PyErr_NewExceptionWithDoc("stereopair.ActionError", kActionErrorDoc, nullptr, nullptr);
    if (!g_actionError) throw py::error_already_set();
    py::handle actionError(g_actionError);
    actionError.attr("kind") = py::none();
    actionError.attr("field") = py::none();
    m.add_object("ActionError", actionError);
    py::register_exception_translator(&Translate);

    m.def(
        "pixels_for_arcmin",
        [](py::handle arcmin, py::handle distance, py::handle pitch, py::handle whole) -> py::object {
            if (!PyBool_Check(whole.ptr())) RefuseType("whole", "a bool", whole);
            const double a = RealArgument(arcmin, "arcmin"), d = RealArgument(distance, "distance_mm"),
                         p = RealArgument(pitch, "pitch_mm");
            if (whole.ptr() == Py_True) return py::int_(PixelsForArcmin(a, d, p));
            return py::float_(PixelsForArcminUnrounded(a, d, p));
        },
        py::arg("arcmin"), py::arg("distance_mm"), py::arg("pitch_mm"), py::kw_only(), py::arg("whole") = true,
        kPixelsForArcminDoc);
    m.def(
        "arcmin_for_pixels",
        [](py::handle pixels, py::handle distance, py::handle pitch) {
            const bindings::HostNumber number = IntegerArgument(pixels, "pixels");
            if (!number.whole)
                bindings::Refuse(bindings::Refusal::NumberTooLarge, {.what = "pixels", .value = number.shown});
            return ArcminForPixels(*number.whole, RealArgument(distance, "distance_mm"),
                                   RealArgument(pitch, "pitch_mm"));
        },
        py::arg("pixels"), py::arg("distance_mm"), py::arg("pitch_mm"), kArcminForPixelsDoc);

    DefineSession(m);
}
