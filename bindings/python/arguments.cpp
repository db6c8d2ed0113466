/*
 * Reads the values a Python caller passes into the C++ types the shared binding layer works on,
 * and builds Python objects from the core's results. Checks that depend on Python's types are made
 * here. Names, fields, options and rds values then go through that layer, which calls back here
 * through kArguments to read a str or an int. A failed C API call leaves as error_already_set,
 * mostly by way of Steal, so every function here needs the GIL held.
 */
#include "arguments.h"

#include "bindings/common/refusals.h"

namespace stereopair::python {

using bindings::Refusal;
using bindings::Refuse;

std::string TypeName(py::handle object) { return Py_TYPE(object.ptr())->tp_name; }

// Callers count on this never returning: after it they use the value as if the type check had
// passed.
void RefuseType(std::string_view what, std::string_view expected, py::handle value) {
    Refuse(Refusal::WrongType, {.what = what, .expected = expected, .actual = TypeName(value)});
}

std::string TextArgument(py::handle text, std::string_view what) {
    if (!PyUnicode_Check(text.ptr())) RefuseType(what, "a str", text);
    const py::object bytes = Steal(PyUnicode_AsEncodedString(text.ptr(), "utf-8", "surrogateescape"));
    return {PyBytes_AS_STRING(bytes.ptr()), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes.ptr()))};
}

py::str TextResult(std::string_view text) {
    return Steal<py::str>(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape"));
}

// An int too long for Python to write in decimal (sys.get_int_max_str_digits)
// is described instead, so that the message still says what was wrong.
std::string Shown(py::handle value) {
    // Kept raw instead of going through Steal, because one kind of failure is handled below.
    PyObject* repr = PyObject_Repr(value.ptr());
    if (!repr) {
        // Comparing tp_repr leaves out int subclasses with a __repr__ of their own, whose
        // ValueError may have nothing to do with the digit limit. With a limit of 4300, 10**5000
        // is shown as "an int of more than 4300 digits".
        const bool plainInt = PyLong_Check(value.ptr()) && Py_TYPE(value.ptr())->tp_repr == PyLong_Type.tp_repr;
        if (!plainInt || !PyErr_ExceptionMatches(PyExc_ValueError)) throw py::error_already_set();
        // The pending error must go before the import and calls below run more Python code.
        PyErr_Clear();
        const auto limit = py::module_::import("sys").attr("get_int_max_str_digits")().cast<long long>();
        const int negative = PyObject_RichCompareBool(value.ptr(), py::int_(0).ptr(), Py_LT);
        if (negative < 0) throw py::error_already_set();
        return std::string(negative ? "a negative int" : "an int") + " of more than " + std::to_string(limit) +
               " digits";
    }
    return TextArgument(Steal(repr), "repr()");
}

// Python's bool is a subclass of int, so number readers must ask this first or True would pass as
// 1. NumPy's bool scalar is not a subclass of bool and is known by its type name, which differs
// between NumPy versions.
bool IsBool(py::handle value) {
    const std::string_view type = Py_TYPE(value.ptr())->tp_name;
    return PyBool_Check(value.ptr()) || type == "numpy.bool_" || type == "numpy.bool";
}

bindings::HostNumber IntegerArgument(py::handle value, std::string_view what) {
    // A bool gives a null index with no Python error set, so it skips the rethrow below and is
    // refused like any other wrong type.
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
    // Overflow is reported through the flag, not as an exception, so 2**63 yields no number but
    // still its repr. As index is already an int, a result of -1 is simply the value -1.
    const long long n = PyLong_AsLongLongAndOverflow(index, &overflow);
    std::string shown = Shown(value);
    if (overflow != 0) return {std::nullopt, std::move(shown)};
    return {static_cast<std::int64_t>(n), std::move(shown)};
}

std::string OptionValueRole(Option option) { return std::string(OptionName(option)) + "'s value"; }

namespace {

// The (key, value) pairs of a mapping, refused unless it is one.
py::object MappingItems(py::handle mapping, std::string_view what, std::string_view expected) {
    const py::object abc = py::module_::import("collections.abc").attr("Mapping");
    const int isMapping = PyObject_IsInstance(mapping.ptr(), abc.ptr());
    if (isMapping < 0) throw py::error_already_set();
    if (!isMapping) RefuseType(what, expected, mapping);
    return Steal(PyMapping_Items(mapping.ptr()));
}

}  // namespace

std::array<std::optional<std::string>, kFieldCount> FieldTextsArgument(py::handle mapping, std::string_view what,
                                                                        std::string (*text)(py::handle)) {
    bindings::FieldTexts texts;
    for (py::handle item : MappingItems(mapping, what, "a dict (or another mapping) of fields to texts")) {
        const py::tuple pair = py::reinterpret_borrow<py::tuple>(item);
        const Field field = kArguments.field(pair[0]);
        std::string value = text(pair[1]);
        texts.add(field, Shown(pair[0]), std::move(value));
    }
    return std::move(texts.texts());
}

std::string FieldTextArgument(py::handle value) { return kArguments.fieldText(value); }

py::dict FieldsResult(const std::array<std::string, kFieldCount>& texts) {
    py::dict fields;
    for (const FieldRow& row : kFieldTable) fields[TextResult(row.name)] = TextResult(texts[FieldIndex(row.field)]);
    return fields;
}

// Values are first placed by option index, then read out in table order, so the mapping's own
// order does not matter. If two keys resolve to one option, the later value stays.
std::vector<std::pair<Option, OptionValue>> OptionsArgument(py::handle mapping, std::string_view what) {
    std::array<std::optional<OptionValue>, kOptionCount> values;
    for (py::handle item : MappingItems(mapping, what, "a dict (or another mapping) of option names to values")) {
        const py::tuple pair = py::reinterpret_borrow<py::tuple>(item);
        const Option option = kArguments.option(pair[0]);
        values[OptionIndex(option)] = kArguments.optionValue(option, pair[1], OptionValueRole(option));
    }
    std::vector<std::pair<Option, OptionValue>> options;
    for (const OptionRow& row : kOptionTable)
        if (const auto value = values[OptionIndex(row.option)]) options.emplace_back(row.option, *value);
    return options;
}

py::dict OptionsResult(const Options& options) {
    py::dict result;
    for (const OptionRow& row : kOptionTable)
        result[TextResult(row.name)] = kArguments.optionResult(row.option, options.value(row.option));
    return result;
}

std::string RdsValueArgument(RdsOption option, py::handle value) {
    const std::string what = std::string(RdsOptionName(option)) + "'s value";
    bindings::RdsGiven given;
    if (PyUnicode_Check(value.ptr())) {
        given.text = TextArgument(value, what);
    } else if (!IsBool(value) && PyFloat_Check(value.ptr())) {
        // This branch comes before the index test and also takes numpy.float64, a subclass of
        // float. numpy.float32 is neither a float nor an index and is refused.
        given.number = PyFloat_AsDouble(value.ptr());
    } else if (!IsBool(value) && PyIndex_Check(value.ptr())) {
        // Decimal text keeps an int of any size exact: a seed above 2^53.
        const py::object index = Steal(PyNumber_Index(value.ptr()));
        given.text = TextArgument(Steal(PyObject_Str(index.ptr())), what);
    } else {
        RefuseType(what, "an int, a float or a str", value);
    }
    return bindings::RdsValueText(option, given);
}

py::object RdsResult(RdsOption option, const std::string& text) {
    switch (bindings::RdsResultKindOf(option, text)) {
    case bindings::RdsResultKind::Whole: return Steal(PyLong_FromString(text.c_str(), nullptr, 10));
    case bindings::RdsResultKind::Number: return Steal(PyFloat_FromString(TextResult(text).ptr()));
    case bindings::RdsResultKind::Name: break;
    }
    return TextResult(text);
}

void AddRdsResults(py::dict& into, const RdsParams& params) {
    for (const RdsOptionRow& row : kRdsOptionTable)
        into[TextResult(row.name)] = RdsResult(row.option, FormatRdsOption(params, row.option));
}

// A str made bytes by the file system's own encoding and error handler (as
// os.fsencode), never by the object's own encode().
std::string FileNameArgument(py::handle name) {
    // Yields a str or bytes, or raises TypeError. After the next line only bytes remain, which the
    // unchecked PyBytes macros rely on.
    py::object path = Steal(PyOS_FSPath(name.ptr()));
    if (PyUnicode_Check(path.ptr())) path = Steal(PyUnicode_EncodeFSDefault(path.ptr()));
    std::string bytes(PyBytes_AS_STRING(path.ptr()), static_cast<std::size_t>(PyBytes_GET_SIZE(path.ptr())));
    bindings::CheckFileName(bytes);
    return bytes;
}

double RealArgument(py::handle value, std::string_view what) {
    // PyFloat_AsDouble alone would accept anything with __float__, such as a Decimal.
    if (IsBool(value) || (!PyFloat_Check(value.ptr()) && !PyIndex_Check(value.ptr())))
        RefuseType(what, "a float or an int", value);
    const double v = PyFloat_AsDouble(value.ptr());
    // -1.0 is both a valid value and the error mark, so only a pending error tells them apart. An
    // int too large for a double, such as 10**400, ends here with OverflowError, while NaN and
    // infinity pass through.
    if (v == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    return v;
}

}  // namespace stereopair::python
