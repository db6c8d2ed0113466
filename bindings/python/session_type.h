#pragma once

// The class stereopair.Session: its methods and properties over PythonSession.

#include <pybind11/pybind11.h>

namespace stereopair::python {

namespace py = pybind11;

void DefineSession(py::module_& m);

}  // namespace stereopair::python
