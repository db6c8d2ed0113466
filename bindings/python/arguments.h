#pragma once

// Python's values as the binding layer takes them, and the way back. Every
// refusal's words are the layer's (bindings/common); here only Python's
// values are read, and how Python writes them.

#include <pybind11/pybind11.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bindings/common/host_arguments.h"
#include "bindings/common/rds_values.h"
#include "stimulus/fields.h"
#include "stimulus/options.h"

namespace stereopair::python {

namespace py = pybind11;

// A new reference from the C API, or the Python error it set.
template <typename T = py::object>
T Steal(PyObject* object) {
    if (!object) throw py::error_already_set();
    return py::reinterpret_steal<T>(object);
}

std::string TypeName(py::handle object);
[[noreturn]] void RefuseType(std::string_view what, std::string_view expected, py::handle value);

// Texts reach the core as UTF-8. Bytes that are not UTF-8 (a field quoted in
// an error, a name made by os.fsdecode) travel as lone surrogates, as the
// file system's names do, so every text comes back exactly as it went in.
std::string TextArgument(py::handle text, std::string_view what);
py::str TextResult(std::string_view text);

// How a message shows a value the caller gave: its repr.
std::string Shown(py::handle value);

bool IsBool(py::handle value);

// Anything Python takes as an index (int, numpy's integers) but a bool, as
// the layer takes a number: its value when 64 bits hold it, and its repr.
bindings::HostNumber IntegerArgument(py::handle value, std::string_view what);

// Python's values as the layer's readers of fields, options and numbers see them.
struct PythonHost {
    using Value = py::handle;
    static_assert(kFieldCount == 14);
    static constexpr bindings::HostWords kWords = {
        .text = "a str",
        .fieldKey = "an int from 1 to 14 or a name (str)",
        .fieldText = "a str or an int",
        .optionValue = "an int or a str",
        .namedValueIsText = true,
    };
    bool isText(Value value) const { return PyUnicode_Check(value.ptr()); }
    std::string text(Value value, std::string_view what) const { return TextArgument(value, what); }
    std::string quoted(Value value, std::string_view) const { return Shown(value); }
    bool isNumber(Value value) const { return !IsBool(value) && PyIndex_Check(value.ptr()); }
    bindings::HostNumber number(Value value, std::string_view what) const { return IntegerArgument(value, what); }
    std::string typeName(Value value) const { return TypeName(value); }
    py::object textResult(std::string_view text) const { return TextResult(text); }
    py::object wholeResult(std::int64_t value) const { return py::int_(value); }
};

inline constexpr PythonHost kHost;
inline const bindings::HostArguments<PythonHost> kArguments(kHost);

std::string OptionValueRole(Option option);

// New texts for some fields, by FieldIndex, from a mapping of fields to
// texts, each read by `text`. Everything is checked here, before any field changes.
std::array<std::optional<std::string>, kFieldCount> FieldTextsArgument(py::handle mapping, std::string_view what,
                                                                        std::string (*text)(py::handle));
std::string FieldTextArgument(py::handle value);
py::dict FieldsResult(const std::array<std::string, kFieldCount>& texts);

// Options by name from a mapping, each checked, in the table's order.
std::vector<std::pair<Option, OptionValue>> OptionsArgument(py::handle mapping, std::string_view what);
py::dict OptionsResult(const Options& options);

// An rds-… value: a str as a token writes it, an int of any size (exact, as
// decimal text) or a float; and the value kept, given back as an int (seed,
// frame, lifetime), a float, or a str (named values and "auto").
std::string RdsValueArgument(RdsOption option, py::handle value);
py::object RdsResult(RdsOption option, const std::string& text);
// Every rds-… option, by name, as RdsResult gives it.
void AddRdsResults(py::dict& into, const RdsParams& params);

// A file name as open() takes it: str, bytes or os.PathLike.
std::string FileNameArgument(py::handle name);

// A finite distance or pitch; the core says what is wrong with its value.
double RealArgument(py::handle value, std::string_view what);

}  // namespace stereopair::python
