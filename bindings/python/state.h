#pragma once

// Copies and pickles: a session's state as a dict of plain values, read
// back through the binding layer's state codec and its checks.

#include <pybind11/pybind11.h>

#include <memory>
#include <utility>

#include "python_session.h"

namespace stereopair::python {

namespace py = pybind11;

inline constexpr const char* kClassName = "stereopair.Session";

// "format" (1), "fields", "stimulus_type", "occluder_shape", "random_state",
// "activated", "options", and "left" and "right", each image's RGB bytes (as
// the arrays hold them) with its painting state. A state without "options"
// (one made before there were options) has every option at its default.
py::dict GetState(PythonSession& session);

// Every entry is checked: a pickle may come from anywhere.
std::unique_ptr<PythonSession> SetState(py::handle dict);

// What pickle and copy call, for every protocol.
py::tuple Reduce(py::handle self);

// A state as __reduce__ gives it: the session's, and the attributes of a
// subclass's object if it has any (else None).
std::pair<py::object, py::object> SplitState(py::handle self, py::handle state);

}  // namespace stereopair::python
