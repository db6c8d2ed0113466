/*
 * Turns a session into a dict of plain Python values and back, which is what copying and pickling
 * rest on. Going out, the C++ state is copied while the session is held, and the Python objects
 * are made from that copy afterwards. Coming back, each dict is read through a StateReader that
 * remembers what it handed out, and the image size must be known before the pixels can be checked.
 * Only when every entry has passed and no dict has changed are the pixels converted and the
 * session made. The last two functions pair that dict with a subclass's own attributes and split
 * the pair again.
 */
#include "state.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "arguments.h"
#include "bindings/common/pixels.h"
#include "bindings/common/rds_values.h"
#include "bindings/common/refusals.h"
#include "bindings/common/state_codec.h"

namespace stereopair::python {

using bindings::Refusal;
using bindings::Refuse;

namespace {

// Only takes an address, so it works without the GIL. Python treats bytes as immutable, so writing
// through this pointer is allowed only for an object that has just been made and not yet handed
// out.
std::uint8_t* BytesOf(const py::bytes& b) { return reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(b.ptr())); }

// The bytes are taken by value and moved in, so the pixels are not copied again. The pen goes in
// by name, which ReadImageState maps back to the style.
py::dict ImageState(const StimulusImage::PaintingState& painting, py::bytes rgb) {
    py::dict image;
    image["rgb"] = std::move(rgb);
    image["created"] = py::bool_(painting.created);
    image["pen"] = TextResult(bindings::PenStyleName(painting.penStyle));
    image["pen_color"] = py::int_(painting.penColor);
    image["fill_color"] = py::int_(painting.fillColor);
    return image;
}

// Reading a state back checks every entry. Each entry read is held, since
// reading another (an __index__, say) runs code that may change the dict; a
// dict that changed while it was read is refused, as it holds no one state.
class StateReader {
public:
    StateReader(py::handle dict, std::string where)
        : dict_(py::reinterpret_borrow<py::object>(dict)), where_(std::move(where)) {
        if (!PyDict_Check(dict.ptr())) RefuseType(where_, "a dict", dict);
    }

    // None counts as present here: an object holding None is not null, so only a key that is
    // really missing is refused.
    py::object entry(const char* key) {
        if (py::object value = optionalEntry(key)) return value;
        Refuse(Refusal::StateEntryMissing, {.what = where_, .value = key});
    }

    // An entry that may be missing: null then.
    py::object optionalEntry(const char* key) {
        PyObject* value = PyDict_GetItemString(dict_.ptr(), key);
        if (!value) {
            if (PyErr_Occurred()) throw py::error_already_set();
            return py::object();
        }
        // The dict gives a borrowed reference, so a counted one is kept. The key is kept as a bare
        // pointer and must outlive the reader, as the string literals passed here do. Each key
        // should be read once, since checkNothingElse compares the number of reads with the size
        // of the dict.
        read_.push_back({key, py::reinterpret_borrow<py::object>(value)});
        return read_.back().second;
    }

    bool flag(const char* key) {
        const py::object value = entry(key);
        if (!PyBool_Check(value.ptr())) RefuseType(name(key), "a bool", value);
        // True and False are single objects, so comparing the pointer is enough. An int 0 or 1 has
        // already been refused by the type check.
        return value.ptr() == Py_True;
    }

    std::uint32_t word(const char* key) {
        const py::object value = entry(key);
        const bindings::HostNumber n = IntegerArgument(value, name(key));
        // An empty whole has to be ruled out before it is dereferenced. 4294967295 passes, while
        // -1 and 4294967296 are refused, so the cast below loses nothing.
        if (!n.whole || *n.whole < 0 || *n.whole > 0xFFFFFFFFLL)
            Refuse(Refusal::WrongForm, {.what = name(key), .expected = "0 to 4294967295", .actual = n.shown});
        return static_cast<std::uint32_t>(*n.whole);
    }

    // Names nest through where_: the reader for the left image calls its pen colour a
    // stereopair.Session state["left"]["pen_color"], so a message gives the full path to the
    // entry.
    std::string name(const char* key) const { return where_ + "[\"" + key + "\"]"; }

    // Keys no one asked for are refused, so that a state from a later format is not half read.
    void checkNothingElse() const {
        // Each entry read was found in the dict under its own key, so equal counts leave no room
        // for another key. An optional entry that was missing was not counted.
        if (static_cast<std::size_t>(PyDict_Size(dict_.ptr())) == read_.size()) return;
        for (const auto& [key, value] : py::reinterpret_borrow<py::dict>(dict_)) {
            bool known = false;
            // A key that is not a str matches nothing and is unknown. If the counts differ because
            // an entry has gone, this loop finds nothing to refuse; checkUnchanged notices that
            // case.
            for (const auto& [used, held] : read_)
                known = known || (PyUnicode_Check(key.ptr()) && PyUnicode_CompareWithASCIIString(key.ptr(), used) == 0);
            if (!known) Refuse(Refusal::StateEntryUnknown, {.what = where_, .value = Shown(key)});
        }
    }

    // Once everything is read: every entry still the object that was read.
    void checkUnchanged() const {
        for (const auto& [key, held] : read_) {
            // Comparing addresses is sound because the reader still holds the old object, so a new
            // one cannot have taken its place in memory. A removed key gives null, which differs
            // too. Entries added meanwhile are left to checkNothingElse below.
            PyObject* now = PyDict_GetItemString(dict_.ptr(), key);
            if (now != held.ptr()) {
                PyErr_Clear();
                Refuse(Refusal::StateChanged, {.what = where_, .value = name(key)});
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
    // The image must already have its final size, since the byte count is checked against it. The
    // reader is returned so that SetState can check this dict for changes after the other image
    // has been read as well.
    StateReader reader(entry, where);
    pixels = reader.entry("rgb");
    // The type comes first because PyBytes_GET_SIZE does no check of its own and is only valid on
    // a bytes object.
    if (!PyBytes_Check(pixels.ptr())) RefuseType(reader.name("rgb"), "bytes", pixels);
    if (static_cast<std::size_t>(PyBytes_GET_SIZE(pixels.ptr())) != bindings::RgbBytes(image))
        Refuse(Refusal::StateImageBytes, {.what = reader.name("rgb"),
                                          .expected = std::to_string(bindings::RgbBytes(image)),
                                          .actual = std::to_string(PyBytes_GET_SIZE(pixels.ptr()))});
    StimulusImage::PaintingState painting;
    painting.created = reader.flag("created");
    const py::object pen = reader.entry("pen");
    const auto style = bindings::PenStyleFromName(PyUnicode_Check(pen.ptr()) ? TextArgument(pen, "pen") : "");
    if (!style)
        Refuse(Refusal::WrongForm, {.what = reader.name("pen"), .expected = "'solid' or 'none'", .actual = Shown(pen)});
    painting.penStyle = *style;
    painting.penColor = reader.word("pen_color");
    painting.fillColor = reader.word("fill_color");
    reader.checkNothingElse();
    image.setPaintingState(painting);
    return reader;
}

// Stricter than what set_fields takes: a state holds texts as str, so an int is refused here
// instead of being written out in decimal.
std::string StoredFieldText(py::handle value) { return TextArgument(value, "a field's text"); }

// The rds-… options as {name: text}, as tokens write them.
py::dict RdsState(const RdsParams& params) {
    py::dict entries;
    for (const auto& [name, text] : bindings::RdsEntries(params)) entries[TextResult(name)] = TextResult(text);
    return entries;
}

// The names and texts are copied into C++ strings first, and the binding layer then parses them
// all together.
RdsParams ReadRdsState(py::handle entry, const std::string& where) {
    if (!PyDict_Check(entry.ptr())) RefuseType(where, "a dict", entry);
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& [name, text] : py::reinterpret_borrow<py::dict>(entry))
        entries.emplace_back(TextArgument(name, where + "'s name"), TextArgument(text, where + "'s value"));
    return bindings::RdsFromEntries(entries, where);
}

}  // namespace

py::dict GetState(PythonSession& session) {
    // Filled by position in the assignment below, so a new member has to go in the same place in
    // both. left and right have the same type, and swapping them would still compile.
    struct {
        std::array<std::string, kFieldCount> fields;
        StimulusType stimulusType;
        OccluderShape occluderShape;
        std::uint32_t random;
        bool activated;
        Options options;
        StimulusImage::PaintingState left, right;
        bool hasRds;
        RdsParams rds;
        std::optional<RdsParams> rdsPainted;
    } plain;
    // New bytes objects that nothing else sees yet, filled without the GIL;
    // made again if another thread changed the size meanwhile.
    py::bytes left, right;
    for (bool filled = false; !filled;) {
        const std::size_t size = session.withGil([](const Session& s) { return bindings::RgbBytes(s.pair().left); });
        left = Steal<py::bytes>(PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size)));
        right = Steal<py::bytes>(PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size)));
        filled = session.withoutGil([&](const Session& s) {
            const SessionState& state = s.state();
            // The session was free between the two calls. If size was read at side 300, it is
            // 270000 bytes, and another thread may since have set another size; copying would then
            // not fit the buffers, so the loop starts over. The right buffer relies on both images
            // having one size.
            if (bindings::RgbBytes(state.pair.left) != size) return false;
            bindings::CopyRgb(state.pair.left.data(), state.pair.left.pixelCount(), BytesOf(left));
            bindings::CopyRgb(state.pair.right.data(), state.pair.right.pixelCount(), BytesOf(right));
            plain = {state.fields,    state.stimulusType, state.occluderShape,
                     state.random.value, state.activated, state.options,
                     state.pair.left.paintingState(), state.pair.right.paintingState(),
                     bindings::HasRdsState(state), state.rds, state.rdsPainted};
            return true;
        });
    }
    py::dict state;
    state["format"] = py::int_(bindings::kStateFormat);
    state["fields"] = FieldsResult(plain.fields);
    state["stimulus_type"] = py::int_(ItemNumber(plain.stimulusType));
    state["occluder_shape"] = py::int_(ItemNumber(plain.occluderShape));
    state["random_state"] = py::int_(plain.random);
    state["activated"] = py::bool_(plain.activated);
    state["options"] = OptionsResult(plain.options);
    state["left"] = ImageState(plain.left, std::move(left));
    state["right"] = ImageState(plain.right, std::move(right));
    // Only when there is any, so a session that never used them pickles as before.
    if (plain.hasRds) {
        state["rds"] = RdsState(plain.rds);
        // None says that there are options but no painted ones. SetState takes None and a missing
        // entry alike.
        state["rds_painted"] = plain.rdsPainted ? py::object(RdsState(*plain.rdsPainted)) : py::none();
    }
    return state;
}

std::unique_ptr<PythonSession> SetState(py::handle dict) {
    const std::string where = std::string("a ") + kClassName + " state";
    StateReader reader(dict, where);
    const py::object format = reader.entry("format");
    // A bool is an int to Python, so True would pass for format 1 if it were not ruled out first.
    // An int too large for a long gives -1 with an error set; that differs from the format, and
    // the error is cleared before the refusal.
    if (IsBool(format) || !PyLong_Check(format.ptr()) || PyLong_AsLong(format.ptr()) != bindings::kStateFormat) {
        PyErr_Clear();
        Refuse(Refusal::StateFormat,
               {.what = where, .expected = std::to_string(bindings::kStateFormat), .value = Shown(format)});
    }
    SessionState state;
    const auto texts = FieldTextsArgument(reader.entry("fields"), reader.name("fields"), StoredFieldText);
    // Unlike set_fields, which may name just some fields, a state must give a text for each one in
    // the table.
    for (const FieldRow& row : kFieldTable) {
        const auto& text = texts[FieldIndex(row.field)];
        if (!text) Refuse(Refusal::StateEntryMissing, {.what = reader.name("fields"), .value = row.name});
        state.fields[FieldIndex(row.field)] = *text;
    }
    state.stimulusType = kArguments.typeItem(reader.entry("stimulus_type"));
    state.occluderShape = kArguments.occluderItem(reader.entry("occluder_shape"));
    state.random.value = kArguments.randomState(reader.entry("random_state"));
    state.activated = reader.flag("activated");
    if (const py::object options = reader.optionalEntry("options")) {
        // OptionsArgument would take another mapping too, but a state has to hold a real dict.
        if (!PyDict_Check(options.ptr())) RefuseType(reader.name("options"), "a dict", options);
        for (const auto& [option, value] : OptionsArgument(options, reader.name("options")))
            state.options.set(option, value);
    }
    // The options must be read by now, as the image size among them decides how many RGB bytes
    // each image must have.
    for (StimulusImage* image : {&state.pair.left, &state.pair.right}) *image = StimulusImage(state.options.imageSize);
    py::object leftPixels, rightPixels;
    const StateReader left = ReadImageState(reader.entry("left"), reader.name("left"), state.pair.left, leftPixels);
    const StateReader right =
        ReadImageState(reader.entry("right"), reader.name("right"), state.pair.right, rightPixels);
    if (const py::object rds = reader.optionalEntry("rds")) state.rds = ReadRdsState(rds, reader.name("rds"));
    if (const py::object painted = reader.optionalEntry("rds_painted"); painted && !painted.is_none()) {
        state.rdsPainted = ReadRdsState(painted, reader.name("rds_painted"));
        // The painted options are checked against the image size read above, and a refusal from
        // the core is reworded to name this entry.
        try {
            CheckRds(*state.rdsPainted, state.options.imageSize);
        } catch (const RdsRefusal& refusal) {
            Refuse(Refusal::WrongForm, {.what = reader.name("rds_painted"),
                                        .expected = "options draw-rds paints with at this image size",
                                        .actual = refusal.message()});
        }
    }
    reader.checkNothingElse();
    // This has to follow the last read, since reading an entry can run Python code that alters a
    // dict already checked. From here on only the held bytes and C++ values are used.
    for (const StateReader* read : std::initializer_list<const StateReader*>{&reader, &left, &right})
        read->checkUnchanged();
    const auto bytesOf = [](const py::object& b) {
        return std::span(reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(b.ptr())),
                         static_cast<std::size_t>(PyBytes_GET_SIZE(b.ptr())));
    };
    // Declared after the readers and the pixel objects, so it is destroyed before them, on a throw
    // as well: the GIL is back before their references are dropped. Moving it above them would
    // break that.
    const GilFree free;  // bytes held here, and bytes never change
    bindings::TakeRgb(state.pair.left, bytesOf(leftPixels), reader.name("left"));
    bindings::TakeRgb(state.pair.right, bytesOf(rightPixels), reader.name("right"));
    return std::make_unique<PythonSession>(std::move(state));
}

// Without it, protocols 0 and 1 would make the object through pybind11's
// base type, which aborts. A subclass's own attributes travel beside the
// session's state, (state, attributes), as pickle carries an object's __dict__.
py::tuple Reduce(py::handle self) {
    // Looked up on the object, so a subclass that overrides __getstate__ is heard.
    py::object state = self.attr("__getstate__")();
    if (py::hasattr(self, "__dict__")) {
        py::object attributes = self.attr("__dict__");
        if (py::len(attributes) > 0) state = py::make_tuple(std::move(state), std::move(attributes));
    }
    const py::object newObject = py::module_::import("copyreg").attr("__newobj__");
    // Unpickling calls __newobj__ with the object's actual class, so a subclass stays one, and
    // then hands the state to __setstate__.
    return py::make_tuple(newObject, py::make_tuple(py::type::of(self)), std::move(state));
}

std::pair<py::object, py::object> SplitState(py::handle self, py::handle state) {
    // Reduce adds a tuple only when there are attributes, so anything but a pair is passed on
    // whole as the session's state; SetState refuses it if it is not a dict.
    if (!PyTuple_Check(state.ptr()) || PyTuple_GET_SIZE(state.ptr()) != 2)
        return {py::reinterpret_borrow<py::object>(state), py::none()};
    const auto items = py::reinterpret_borrow<py::tuple>(state);
    if (!PyDict_Check(items[1].ptr()))
        RefuseType(std::string("a ") + kClassName + " state's attributes", "a dict", items[1]);
    if (py::len(items[1]) > 0 && !py::hasattr(self, "__dict__")) Refuse(Refusal::NoAttributes, {.what = kClassName});
    return {items[0], items[1]};
}

}  // namespace stereopair::python
