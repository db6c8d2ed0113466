/*
 * Defines the Python class Session and connects its methods and properties to PythonSession. A
 * typical method checks self with Unwrap, turns its arguments into C++ values, then passes a
 * lambda to withGil for quick work or to withoutGil for painting, saving and encoding; Python
 * results are built once that hold has ended. An object is finished in two steps, first pybind11's
 * constructor and then Register, which is how Made tells it from an empty one. DefineSession runs
 * while the module loads and fills the static pointers that the replaced __init__ and __setstate__
 * call through.
 */
#include "session_type.h"

#include <pybind11/numpy.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "arguments.h"
#include "arrays.h"
#include "bindings/common/refusals.h"
#include "bindings/common/state_codec.h"
#include "session/texts.h"
#include "bindings/common/tokens.h"
#include "docstrings.h"
#include "python_session.h"
#include "state.h"

namespace stereopair::python {

using bindings::Refusal;
using bindings::Refuse;

namespace {

// The session behind `self`, or null for an object made by Session.__new__
// alone, which holds none yet.
PythonSession* Made(py::handle self) {
    // The methods take a bare handle, so pybind11 does not check the type of self for them. A call
    // such as Session.draw_all(3) is stopped here, before the lookup by object.
    if (!py::isinstance<PythonSession>(self))
        Refuse(Refusal::WrongSelf, {.what = std::string("a ") + kClassName + " method",
                                    .expected = std::string("a ") + kClassName,
                                    .actual = TypeName(self)});
    return PythonSession::Of(self);
}

// Once pybind11 has made the session of a new object.
void Register(py::handle self) { py::cast<PythonSession*>(self)->belongsTo(self); }

// For methods that need a finished session. Refuse ends the call by throwing, so no return follows
// it; __init__ and __setstate__ use Made instead, because for them an empty object is the normal
// case.
PythonSession& Unwrap(py::handle self) {
    if (PythonSession* session = Made(self)) return *session;
    Refuse(Refusal::NeverMade, {.what = kClassName, .help = "use stereopair.Session(), or copy or unpickle one"});
}

void Run(py::handle self, py::handle tokens) {
    PythonSession& session = Unwrap(self);
    // A str is itself iterable, so run("draw-all") would otherwise be read as the tokens "d", "r",
    // "a" and so on, and bytes would yield ints.
    if (PyUnicode_Check(tokens.ptr()) || PyBytes_Check(tokens.ptr()))
        Refuse(Refusal::RunTakesTokens, {.expected = "a list of tokens",
                                         .actual = "a single " + TypeName(tokens),
                                         .help = "run([\"draw-all\"])"});
    std::vector<Step> steps;
    // Iterating may run Python code and any token may be refused, so the whole list is converted
    // before the session is entered. The number passed along counts from 1: with two steps stored,
    // the next token is number 3.
    for (py::handle token : py::iter(tokens))
        steps.push_back(
            kArguments.token(token, "a token", steps.size() + 1, "help(stereopair.Session.run) lists the tokens"));
    session.run(steps);
}

// The lambda returns the fields by value, and the dict is built from that copy after the locks are
// free. Making Python objects inside the hold could run a finaliser that uses this same session.
py::dict Fields(py::handle self) {
    return FieldsResult(Unwrap(self).withGil([](const Session& s) { return s.state().fields; }));
}

void SetFields(py::handle self, py::handle fields) {
    PythonSession& session = Unwrap(self);
    // Each slot stays empty unless the caller named its field, so fields left out keep their text.
    // A key or text that cannot be used throws here, before the first setField.
    auto texts = FieldTextsArgument(fields, "fields", FieldTextArgument);
    session.withGil([&](Session& s) {
        for (const FieldRow& row : kFieldTable)
            if (auto& text = texts[FieldIndex(row.field)]) s.setField(row.field, std::move(*text));
    });
}

// A new size paints new white images, so options are set without the GIL.
void SetOptions(py::handle self, py::handle options) {
    PythonSession& session = Unwrap(self);
    // The rds-… options apart; the rest, or a value that is no mapping, as before.
    std::vector<std::pair<RdsOption, std::string>> rds;
    // Starts as the caller's own object, which is what OptionsArgument gets to judge if it is no
    // mapping. For a mapping it is replaced below by the entries that are not rds-... options.
    py::object others = py::reinterpret_borrow<py::object>(options);
    const py::object mapping = py::module_::import("collections.abc").attr("Mapping");
    if (PyDict_Check(options.ptr()) || py::isinstance(options, mapping)) {
        const py::dict given(others);  // any mapping, read once
        py::dict rest;
        for (const auto& [key, value] : given) {
            // Keys that are not str, and names that are not rds-... options, go to rest for
            // OptionsArgument to accept or refuse. For example {"rds-seed": 5, "square": "plain"}
            // puts the seed in rds as text and leaves {"square": "plain"} in rest.
            const auto option = PyUnicode_Check(key.ptr()) ? RdsOptionFromName(TextArgument(key, "an option's name"))
                                                           : std::nullopt;
            if (option)
                rds.emplace_back(*option, RdsValueArgument(*option, value));
            else
                rest[key] = value;
        }
        others = std::move(rest);
    }
    // This is the last step that reads Python objects. It must come before withoutGil, whose
    // lambda may use only the C++ values in rds and values.
    const auto values = OptionsArgument(others, "options");
    session.withoutGil([&](Session& s) {
        // The image size first: only it can fail (no memory for the images),
        // and then no option has changed.
        for (const auto& [option, value] : values)
            if (option == Option::ImageSize) s.setOption(option, value);
        for (const auto& [option, text] : rds) s.setRdsOption(option, text);
        for (const auto& [option, value] : values)
            if (option != Option::ImageSize) s.setOption(option, value);
    });
}

// Reading the images keeps the GIL: a conversion takes a few microseconds,
// less than letting the GIL go and taking it back may cost. The size is read
// and the image copied in one hold, so no other call changes it between.
template <ImageSide side>
py::array_t<std::uint8_t> Image(py::handle self) {
    // The pixels go into plain C++ memory during the hold, and RgbArray makes the NumPy array from
    // it afterwards, because no Python object may be made while the session's memory is locked.
    std::unique_ptr<RgbBuffer> rgb;
    int size = 0;
    Unwrap(self).withGil([&](const Session& s) {
        size = s.pair()[side].side();
        rgb = CopyImage(s.pair()[side]);
    });
    return RgbArray(std::move(rgb), size);
}

py::tuple Pair(py::handle self) {
    std::unique_ptr<RgbBuffer> left, right;
    int size = 0;
    Unwrap(self).withGil([&](const Session& s) {
        // One size serves both arrays, since the image-size option gives the two images the same
        // side. All three reads share one hold, so a new size cannot fall between them.
        size = s.pair().left.side();
        left = CopyImage(s.pair().left);
        right = CopyImage(s.pair().right);
    });
    // Both arrays are made before either is handed out, so neither buffer is lost if one fails.
    auto leftArray = RgbArray(std::move(left), size);
    auto rightArray = RgbArray(std::move(right), size);
    return py::make_tuple(std::move(leftArray), std::move(rightArray));
}

// One of draw-rds's maps as a new (N, N) float32 array, rows from the top.
// Remaking maps a restored state did not carry takes a while: no GIL.
template <RdsMap map, ImageSide side>
py::array_t<float> RdsMapArray(py::handle self) {
    // The shared pointer keeps the maps alive after the hold ends, even if another thread paints
    // meanwhile, so the copy below needs no lock. When the images are not a draw_rds pair, the
    // call throws and no array is made.
    const std::shared_ptr<const RdsTruth> truth =
        Unwrap(self).withoutGil([](Session& s) { return s.rdsTruth(); });
    const std::vector<float>& values =
        map == RdsMap::Luminance ? (side == ImageSide::Left ? truth->luminanceLeft : truth->luminanceRight)
                                 : (side == ImageSide::Left ? truth->disparityLeft : truth->disparityRight);
    // The copy writes as many floats as the vector holds, so the vector must have exactly side *
    // side of them: 300 * 300 = 90000 for the default size. The array's default row-by-row layout
    // lets one straight copy fill it.
    py::array_t<float> array({truth->side, truth->side});
    std::copy(values.begin(), values.end(), array.mutable_data());
    return array;
}

std::string Describe(py::handle self) {
    return Unwrap(self).withGil(
        [](const Session& s) { return SessionSummary(s, kClassName, SummaryForm::Tagged); });
}

// Encoding needs no Python object and runs without the GIL; the bytes object is made once the GIL
// is back. The length is passed explicitly because the data may contain zero bytes, which would
// end a C string early.
py::bytes SaveState(py::handle self) {
    const std::vector<std::uint8_t> bytes =
        Unwrap(self).withoutGil([](const Session& s) { return bindings::EncodeState(s.state()); });
    return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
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

// The first call on an object finds no session and makes one; a later s.__init__() finds it and
// resets it in place, so other references to s see the fresh state. If make throws, Register is
// not reached and the object still counts as never made.
void InitOrReset(py::handle self) {
    if (PythonSession* session = Made(self)) return session->reset();
    const py::handle make(g_make);
    make(self);
    Register(self);
}

void SetStateOfNew(py::handle self, py::handle state) {
    if (Made(self))
        Refuse(Refusal::MadeAlready,
               {.what = kClassName,
                .help = "__setstate__ makes a new one from a state, as copy.copy and pickle.loads do"});
    // The state is taken apart before anything is made, so a state refused at this point leaves
    // the object empty.
    const auto [session, attributes] = SplitState(self, state);
    const py::handle make(g_makeFromState);
    make(self, session);
    Register(self);
    // Attributes go in last, once the object has its session. They are None when the state came
    // without any.
    if (!attributes.is_none()) self.attr("__dict__").attr("update")(attributes);
}

// A new object of `type` (Session or a subclass) with a saved state. As
// pickle does, its class's __init__ is not called.
py::object LoadState(py::handle type, py::handle data) {
    Py_buffer view;
    // PyBUF_SIMPLE asks for one contiguous run of bytes. An object that cannot give it leaves its
    // own error set, which is cleared so that the caller gets the same TypeError as for an object
    // with no buffer at all.
    if (!PyObject_CheckBuffer(data.ptr()) || PyObject_GetBuffer(data.ptr(), &view, PyBUF_SIMPLE) != 0) {
        PyErr_Clear();
        RefuseType("a saved state", "bytes (or another bytes-like object)", data);
    }
    // A copy, since a bytearray may change while it is read without the GIL.
    std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t*>(view.buf),
                                    static_cast<const std::uint8_t*>(view.buf) + view.len);
    // A bytearray cannot be resized while a view of it is open, so the view is given back as soon
    // as the copy exists.
    PyBuffer_Release(&view);
    // The inner lambda limits how long the GIL is away: it is held again before type.__new__ is
    // called, and also when DecodeState throws. Decoding first means that bad bytes make no
    // object.
    SessionState state = [&] {
        const GilFree free;
        return bindings::DecodeState(bytes, kClassName);
    }();
    py::object self = type.attr("__new__")(type);
    const py::handle make(g_make);
    // This makes an ordinary new session with its start-up pair painted; restore then replaces its
    // whole state with the decoded one.
    make(self);
    Register(self);
    Unwrap(self).withoutGil([&](Session& s) { s.restore(std::move(state)); });
    return self;
}

// Calls *target with self first.
template <PyObject** target>
PyObject* Forward(PyObject* self, PyObject* args, PyObject* kwargs) {
    // For s.__setstate__(state), args is (state,) and the target receives (self, state).
    // PyTuple_SET_ITEM takes over a reference while self and the items are only borrowed, so each
    // is increased first; without that, releasing the new tuple would drop references the caller
    // still owns.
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
    // A null result means a Python error is set, and it is handed on unchanged. The argument tuple
    // is released in both cases.
    PyObject* result = PyObject_Call(*target, all, kwargs);
    Py_DECREF(all);
    return result;
}

// Makes type.name a method that calls *target with self first; `def` lives as long as the type.
template <PyObject** target>
void DefForwarding(py::handle type, PyMethodDef& def) {
    // PyCFunction is declared with two parameters, but Forward takes three. METH_KEYWORDS makes
    // Python call it with the third, so the cast and the flags must change together.
    def.ml_meth = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&Forward<target>));
    def.ml_flags = METH_VARARGS | METH_KEYWORDS;
    // The descriptor keeps a pointer to def and does not copy it. It also supplies self when the
    // method is looked up on an object, as a function in a Python class would.
    const py::object method = Steal(PyDescr_NewMethod(reinterpret_cast<PyTypeObject*>(type.ptr()), &def));
    if (PyObject_SetAttrString(type.ptr(), def.ml_name, method.ptr()) != 0) throw py::error_already_set();
}

}  // namespace

void DefineSession(py::module_& m) {
    py::class_<PythonSession> session(m, "Session", SessionDoc().c_str());
    // Pickles name the package, where the class is found.
    session.attr("__module__") = "stereopair";

    // The outer lambda is gone by the time Python calls the method, so the button is captured by
    // value; a reference would dangle.
    const auto press = [](Press button) {
        return [button](py::handle self) { Unwrap(self).withoutGil([&](Session& s) { s.press(button); }); };
    };
    const auto save = [](ImageSide side) {
        return [side](py::handle self, py::handle fileName) {
            PythonSession& session = Unwrap(self);
            // Reading the name may run Python code, as os.PathLike objects do, so it happens while
            // the GIL is still held.
            const std::string name = FileNameArgument(fileName);
            session.withoutGil([&](Session& s) { s.save(side, name); });
        };
    };

    session.def(py::init([] {
        const GilFree free;  // the start-up pair is painted
        return std::make_unique<PythonSession>();
    }));
    session.def(py::pickle([](py::handle self) -> py::object { return GetState(Unwrap(self)); },
                           [](py::object state) { return SetState(state); }));
    // pybind11's two constructors must be fetched here, after def has made them and before
    // DefForwarding puts the class's own methods under the same names. Fetched later, g_make would
    // be the forwarding method, and InitOrReset would call itself. release() gives up the
    // reference for good, so the pointers stay valid until the process ends.
    g_make = py::object(session.attr("__init__")).release().ptr();
    g_makeFromState = py::object(session.attr("__setstate__")).release().ptr();
    g_init = py::cpp_function(&InitOrReset, py::name("Session.__init__"), py::arg("self")).release().ptr();
    g_setState = py::cpp_function(&SetStateOfNew, py::name("Session.__setstate__"), py::arg("self"), py::arg("state"))
                     .release()
                     .ptr();
    // A class method, so that a subclass's load_state makes one of its own.
    const py::cpp_function loadState(&LoadState, py::name("load_state"), py::arg("cls"),
                                     py::arg("data"), kLoadStateDoc);
    // A class method receives the class it was called on, so Sub.load_state(data) passes Sub as
    // type and returns a Sub.
    session.attr("load_state") = Steal(PyClassMethod_New(loadState.ptr()));
    // These are static because the method descriptors point at them for as long as the class
    // exists. DefForwarding fills in the null function and the zero flags before either is used.
    static PyMethodDef initDef{"__init__", nullptr, 0, kInitDoc};
    static PyMethodDef setStateDef{"__setstate__", nullptr, 0, kSetStateDoc};
    DefForwarding<&g_init>(session, initDef);
    DefForwarding<&g_setState>(session, setStateDef);

    session
        .def("run", &Run, py::arg("tokens"), RunDoc().c_str())
        .def(
            "field",
            [](py::handle self, py::handle field) {
                const Field f = kArguments.field(field);
                return TextResult(Unwrap(self).withGil([f](const Session& s) { return s.field(f); }));
            },
            py::arg("field"), kFieldDoc)
        .def(
            "set_field",
            [](py::handle self, py::handle field, py::handle text) {
                // The session and both arguments are settled before the hold, so a refused value
                // leaves the old text, and no Python code runs while the memory is locked.
                PythonSession& session = Unwrap(self);
                const Field f = kArguments.field(field);
                std::string value = kArguments.fieldText(text);
                session.withGil([&](Session& s) { s.setField(f, std::move(value)); });
            },
            py::arg("field"), py::arg("text"), kSetFieldDoc)
        .def("set_fields", &SetFields, py::arg("fields"), kSetFieldsDoc)
        .def(
            "select_type",
            [](py::handle self, py::handle item) {
                PythonSession& session = Unwrap(self);
                const StimulusType type = kArguments.typeItem(item);
                session.withoutGil([type](Session& s) { s.selectType(type); });
            },
            py::arg("item"), kSelectTypeDoc)
        .def(
            "select_occluder",
            [](py::handle self, py::handle item) {
                PythonSession& session = Unwrap(self);
                const OccluderShape shape = kArguments.occluderItem(item);
                session.withoutGil([shape](Session& s) { s.selectOccluder(shape); });
            },
            py::arg("item"), kSelectOccluderDoc)
        .def("draw_julesz", press(Press::DrawJulesz), kDrawJuleszDoc)
        .def("draw_sparse", press(Press::DrawSparse), kDrawSparseDoc)
        .def("draw_occluder", press(Press::DrawOccluder), kDrawOccluderDoc)
        .def("draw_all", press(Press::DrawAll), kDrawAllDoc)
        .def(
            "draw_rds", [](py::handle self) { Unwrap(self).withoutGil([](Session& s) { s.drawRds(); }); },
            kDrawRdsDoc)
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
                const StimulusType type = kArguments.typeItem(item);
                // Storing the number paints nothing, so the GIL is kept here, unlike in
                // select_type, where a moved selection draws.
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
                const OccluderShape shape = kArguments.occluderItem(item);
                session.withGil([shape](Session& s) { s.setOccluderShape(shape); });
            },
            kOccluderShapeDoc)
        .def(
            "option",
            [](py::handle self, py::handle name) -> py::object {
                // The rds-... names are tried first, and a match returns at once. Any other name,
                // or a value that is not a str, falls through to kArguments.option, which decides
                // whether it can be used.
                if (PyUnicode_Check(name.ptr()))
                    if (const auto rds = RdsOptionFromName(TextArgument(name, "an option's name")))
                        return RdsResult(*rds, Unwrap(self).withGil(
                                                   [&](const Session& s) { return s.rdsOptionText(*rds); }));
                const Option option = kArguments.option(name);
                const OptionValue value =
                    Unwrap(self).withGil([option](const Session& s) { return s.options().value(option); });
                return kArguments.optionResult(option, value);
            },
            py::arg("name"), kOptionDoc)
        .def(
            "set_option",
            [](py::handle self, py::handle name, py::handle value) {
                PythonSession& session = Unwrap(self);
                if (PyUnicode_Check(name.ptr()))
                    if (const auto rds = RdsOptionFromName(TextArgument(name, "an option's name"))) {
                        const std::string text = RdsValueArgument(*rds, value);
                        // Setting an rds-... option only stores its text, so it is quick enough to
                        // keep the GIL. The path below may have to make two new images for
                        // image-size and lets the GIL go.
                        return session.withGil([&](Session& s) { s.setRdsOption(*rds, text); });
                    }
                const Option option = kArguments.option(name);
                const OptionValue v = kArguments.optionValue(option, value, OptionValueRole(option));
                session.withoutGil([&](Session& s) { s.setOption(option, v); });
            },
            py::arg("name"), py::arg("value"), kSetOptionDoc)
        .def("set_options", &SetOptions, py::arg("options"), kSetOptionsDoc)
        .def_property_readonly(
            "options",
            [](py::handle self) {
                Options options;
                RdsParams rds;
                // Both groups are copied in one hold, so the dict shows the options of a single
                // moment even if another thread is changing them.
                Unwrap(self).withGil([&](const Session& s) {
                    options = s.options();
                    rds = s.rdsParams();
                });
                py::dict result = OptionsResult(options);
                AddRdsResults(result, rds);
                return result;
            },
            kOptionsDoc)
        .def_property(
            "random_state",
            [](py::handle self) { return Unwrap(self).withGil([](const Session& s) { return s.randomState(); }); },
            [](py::handle self, py::handle value) {
                PythonSession& session = Unwrap(self);
                // The value is reduced to 32 bits of C++ data here, so one outside 0 to 4294967295
                // is refused before the state changes.
                const std::uint32_t state = kArguments.randomState(value);
                session.withGil([state](Session& s) { s.setRandomState(state); });
            },
            kRandomStateDoc)
        .def_property_readonly("left", &Image<ImageSide::Left>, kLeftDoc)
        .def_property_readonly("right", &Image<ImageSide::Right>, kRightDoc)
        .def_property_readonly("pair", &Pair, kPairDoc)
        .def_property_readonly("luminance_left", &RdsMapArray<RdsMap::Luminance, ImageSide::Left>,
                               kLuminanceLeftDoc)
        .def_property_readonly("luminance_right", &RdsMapArray<RdsMap::Luminance, ImageSide::Right>,
                               kLuminanceRightDoc)
        .def_property_readonly("disparity_left", &RdsMapArray<RdsMap::Disparity, ImageSide::Left>,
                               kDisparityLeftDoc)
        .def_property_readonly("disparity_right", &RdsMapArray<RdsMap::Disparity, ImageSide::Right>,
                               kDisparityRightDoc)
        .def("save_state", &SaveState, kSaveStateDoc)
        .def("__reduce__", &Reduce, kReduceDoc)
        .def("__repr__", &Describe, "__repr__(self)\n--\n\nThe selections and the random state.");
}

}  // namespace stereopair::python
