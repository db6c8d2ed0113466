// The WebAssembly side of the browser package: sessions of the same core the
// window and the batch tool drive, reached from JavaScript through embind.
// session.js wraps them in the package's Session class.
//
// What every binding does (field keys, coercions and their refusals, tokens,
// sessions and their handles, action errors, pixel layouts, the UTF-16
// codec, help texts) is the binding layer's (bindings/common); this file
// converts JavaScript's values and makes JavaScript's errors.
//
// Each call takes JavaScript values as they are and answers once: its result,
// or the error for session.js to throw (TypeError, RangeError, ActionError,
// or a plain Error when the module's memory is full). No exception is thrown
// into JavaScript, and no JavaScript exception is let through C++ frames,
// where destructors would not run: caller code that may throw (an iterator,
// a Proxy's traps) runs in session.js, before the call.

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bindings/common/action_errors.h"
#include "bindings/common/arguments.h"
#include "bindings/common/handle_table.h"
#include "bindings/common/host_arguments.h"
#include "bindings/common/rds_values.h"
#include "bindings/common/refusals.h"
#include "bindings/common/session.h"
#include "bindings/common/state_codec.h"
#include "bindings/common/tokens.h"
#include "bindings/common/utf16.h"
#include "bmp/bmp_encoder.h"
#include "session/session.h"
#include "session/texts.h"
#include "stimulus/display_units.h"
#include "stimulus/errors.h"
#include "stimulus/fields.h"
#include "stimulus/options.h"

namespace stereopair {
namespace {

using bindings::BindingSession;
using bindings::Refusal;
using bindings::Refuse;
using bindings::Refused;
using emscripten::val;

// Plain ASCII, so that it is made without any memory of the module's.
constexpr const char* kOutOfMemory =
    "the stereopair module is out of memory: call delete() on every session that is no longer needed. "
    "A session dropped without delete() is freed only once garbage-collected, which code that runs without "
    "a break (a loop making sessions) never lets happen";

// What session.js hands over once, at start: the ActionError class, and the
// copies between strings and UTF-16 units in the module's memory.
val& Helpers() {
    static val helpers = val::undefined();
    return helpers;
}

// A view of the module's memory; it is copied on the other side before
// anything can move that memory.
template <typename T>
val View(const T* data, std::size_t count) {
    return val(emscripten::typed_memory_view(count, data));
}

// ------------------------------------------------------------------- texts

// A JavaScript string's UTF-8 bytes, through the layer's codec; a lone
// surrogate it cannot carry is refused.
std::string Bytes(const val& text) {
    std::u16string units(text["length"].as<std::size_t>(), u'\0');
    Helpers().call<void>("units", text, View(reinterpret_cast<std::uint16_t*>(units.data()), units.size()));
    return bindings::BytesFromUtf16(units);
}

// The core's bytes as a JavaScript string.
val String(std::string_view bytes) {
    const std::u16string units = bindings::Utf16FromBytes(bytes);
    return Helpers().call<val>("text", View(reinterpret_cast<const std::uint16_t*>(units.data()), units.size()));
}

std::string TypeName(const val& value) { return Bytes(value.typeOf()); }

bool IsArray(const val& value) { return val::global("Array").call<bool>("isArray", value); }

// What a value is, for a TypeError's message: "a number", "an array", "null".
std::string Kind(const val& value) {
    if (value.isNull()) return "null";
    if (value.isUndefined()) return "undefined";
    if (IsArray(value)) return "an array";
    const std::string type = TypeName(value);
    return (type.find_first_of("aeiou") == 0 ? "an " : "a ") + type;
}

// A value as a message quotes it: a string as JSON writes it, a number as
// JavaScript does, an object by its kind.
std::string Shown(const val& value) {
    if (value.isString()) return Bytes(val::global("JSON").call<val>("stringify", value));
    const std::string type = TypeName(value);
    if (type == "bigint") return Bytes(val::global("String")(value)) + "n";
    if (type == "function") return "a function";
    if (IsArray(value)) return "an array";
    if (type == "object" && !value.isNull()) return "an object";
    return Bytes(val::global("String")(value));
}

// A value that should be a text.
std::string Text(const val& value, std::string_view what) {
    if (!value.isString()) Refuse(Refusal::WrongType, {.what = what, .expected = "a string", .actual = Kind(value)});
    return Bytes(value);
}

// A value where a number is wanted, as the layer takes it. Any other type is
// a number out of range (RangeError), as a wrong number is.
using Number = bindings::HostNumber;

Number NumberArgument(const val& value) {
    return {value.isNumber() ? bindings::WholeNumber(value.as<double>()) : std::nullopt, Shown(value)};
}

// JavaScript's values as the binding layer reads fields, options and numbers.
struct WebHost {
    using Value = const val&;
    static constexpr bindings::HostWords kWords = {
        .text = "a string",
        .fieldKey = "",  // a key that is no string is a field number out of range
        .fieldText = "a string or a number",
        .optionValue = "a number or a string",
        .namedValueIsText = true,
    };
    bool isText(Value value) const { return value.isString(); }
    std::string text(Value value, std::string_view what) const { return Text(value, what); }
    std::string quoted(Value value, std::string_view) const { return Shown(value); }
    bool isNumber(Value value) const { return value.isNumber(); }
    Number number(Value value, std::string_view) const { return NumberArgument(value); }
    std::string typeName(Value value) const { return Kind(value); }
    val textResult(std::string_view text) const { return String(text); }
    val wholeResult(std::int64_t value) const { return val(static_cast<double>(value)); }
};

constexpr WebHost kHost;
const bindings::HostArguments<WebHost> kArguments(kHost);

std::string OptionValueRole(Option option) { return std::string(OptionName(option)) + "'s value"; }

// A real number for a conversion; its range is the core's to judge.
double RealArgument(const val& value, std::string_view what) {
    if (!value.isNumber()) Refuse(Refusal::WrongType, {.what = what, .expected = "a number", .actual = Kind(value)});
    return value.as<double>();
}

// ---------------------------------------------------------------- sessions

struct WebSession {
    WebSession() : binding(std::make_unique<bindings::MemorySaver>()), saved(val::global("Map").new_()) {}

    bindings::MemorySaver& saver() { return static_cast<bindings::MemorySaver&>(binding.saver()); }

    BindingSession binding;
    val saved;  // the session's `saved` map: file name -> BMP bytes
};

// Numbers stay exact in a double.
bindings::HandleTable<WebSession>& Sessions() {
    static bindings::HandleTable<WebSession> sessions("session", std::uint64_t{1} << 53);
    return sessions;
}

WebSession& Find(double handle) {
    const auto number = bindings::WholeNumber(handle);
    return Sessions().find(number && *number > 0 ? static_cast<std::uint64_t>(*number) : 0);
}

// The saves the core kept since the last look, into the session's map: the
// latest under each name, the names in the order of their latest save.
void CollectSaves(WebSession& s) {
    auto& saves = s.saver().saves();
    for (const auto& save : saves) {
        const val name = String(save.name);
        s.saved.call<bool>("delete", name);
        s.saved.call<val>("set", name, View(save.bytes.data(), save.bytes.size()).call<val>("slice"));
    }
    saves.clear();
}

// An action that may save: what it saved before failing is kept as well.
template <typename Body>
void Saving(WebSession& s, Body&& body) {
    try {
        s.binding.act(std::forward<Body>(body));
    } catch (...) {
        CollectSaves(s);
        throw;
    }
    CollectSaves(s);
}

// --------------------------------------------------------------- answering

val NewError(const char* type, std::string_view message) { return val::global(type).new_(String(message)); }

val OutOfMemory() { return val::global("Error").new_(val(kOutOfMemory)); }

// The error a failure becomes in JavaScript.
val ErrorFor(const std::exception_ptr& failure) {
    if (const auto f = bindings::DescribeFailure(failure)) {
        switch (f->kind) {
        case bindings::Failure::Kind::WrongType: return NewError("TypeError", f->message);
        case bindings::Failure::Kind::WrongValue: return NewError("RangeError", f->message);
        case bindings::Failure::Kind::Action:
            return Helpers()["ActionError"].new_(String(f->message), String(f->action.kind),
                                                 f->action.field.empty() ? val::null() : String(f->action.field));
        case bindings::Failure::Kind::OutOfMemory: return OutOfMemory();
        }
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return NewError("Error", std::string("the action stopped inside the package: ") + e.what());
    } catch (...) {
        return NewError("Error", "the action stopped inside the package");
    }
}

// Every call's answer: what `body` gives, or the error for its failure.
template <typename Body>
val Answer(Body&& body) {
    std::exception_ptr failure;
    try {
        return body();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        return ErrorFor(failure);
    } catch (const std::bad_alloc&) {  // no room even for the message
        return OutOfMemory();
    }
}

// -------------------------------------------------------------------- calls

namespace calls {

val Start(val helpers) {
    Helpers() = std::move(helpers);
    return val::undefined();
}

val Create() {
    return Answer([] { return val(static_cast<double>(Sessions().add(std::make_unique<WebSession>()))); });
}

val Remove(double handle) {
    return Answer([&] {
        Find(handle);
        Sessions().remove(static_cast<std::uint64_t>(handle));
        return val::undefined();
    });
}

val Run(double handle, val tokens, bool isList) {
    return Answer([&] {
        WebSession& s = Find(handle);
        if (!isList)
            Refuse(Refusal::RunTakesTokens,
                   {.expected = "a list of tokens", .actual = Kind(tokens), .help = "run(['draw-all'])"});
        const std::string help = "the tokens are " + TokenNamesText();
        const std::size_t count = tokens["length"].as<std::size_t>();
        std::vector<Step> steps;
        steps.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            steps.push_back(kArguments.token(tokens[i], "token " + std::to_string(i + 1), i + 1, help));
        }
        Saving(s, [&](Session&) { s.binding.run(steps); });
        return val::undefined();
    });
}

val GetField(double handle, val key) {
    return Answer([&] { return String(Find(handle).binding.session().field(kArguments.field(key))); });
}

val SetField(double handle, val key, val text) {
    return Answer([&] {
        WebSession& s = Find(handle);
        const Field field = kArguments.field(key);
        std::string value = kArguments.fieldText(text);
        s.binding.act([&](Session& session) { session.setField(field, std::move(value)); });
        return val::undefined();
    });
}

val SelectType(double handle, val item) {
    return Answer([&] {
        WebSession& s = Find(handle);
        const StimulusType type = kArguments.typeItem(item);
        s.binding.act([&](Session& session) { session.selectType(type); });
        return val::undefined();
    });
}

val SelectOccluder(double handle, val item) {
    return Answer([&] {
        WebSession& s = Find(handle);
        const OccluderShape shape = kArguments.occluderItem(item);
        s.binding.act([&](Session& session) { session.selectOccluder(shape); });
        return val::undefined();
    });
}

// 0 to 3: draw-julesz, draw-sparse, draw-occluder, draw-all.
val PressButton(double handle, int button) {
    return Answer([&] {
        constexpr Press kButtons[] = {Press::DrawJulesz, Press::DrawSparse, Press::DrawOccluder, Press::DrawAll};
        Find(handle).binding.act([&](Session& session) { session.press(kButtons[button & 3]); });
        return val::undefined();
    });
}

ImageSide Side(int side) { return side == 0 ? ImageSide::Left : ImageSide::Right; }

val DrawRds(double handle) {
    return Answer([&] {
        Find(handle).binding.act([](Session& session) { session.drawRds(); });
        return val::undefined();
    });
}

// One of draw-rds's maps (0 luminance, 1 disparity) as a view of the
// module's memory, which the caller copies; rows from the top.
val RdsMapView(double handle, int map, int side) {
    return Answer([&] {
        static std::shared_ptr<const RdsTruth> truth;
        truth = Find(handle).binding.act([](Session& session) { return session.rdsTruth(); });
        const std::vector<float>& values = map == 0 ? (side == 0 ? truth->luminanceLeft : truth->luminanceRight)
                                                    : (side == 0 ? truth->disparityLeft : truth->disparityRight);
        return val(emscripten::typed_memory_view(values.size(), values.data()));
    });
}

val Save(double handle, int side, val name) {
    return Answer([&] {
        WebSession& s = Find(handle);
        const std::string fileName = Text(name, "a file name");
        bindings::CheckFileName(fileName);
        Saving(s, [&](Session& session) { session.save(Side(side), fileName); });
        return val::undefined();
    });
}

// A selection set without painting or drawing a random number.
val SetStimulusType(double handle, val item) {
    return Answer([&] {
        WebSession& s = Find(handle);
        const StimulusType type = kArguments.typeItem(item);
        s.binding.act([&](Session& session) { session.setStimulusType(type); });
        return val::undefined();
    });
}

val SetOccluderShape(double handle, val item) {
    return Answer([&] {
        WebSession& s = Find(handle);
        const OccluderShape shape = kArguments.occluderItem(item);
        s.binding.act([&](Session& session) { session.setOccluderShape(shape); });
        return val::undefined();
    });
}

// An rds-… option named by `name`, if it is one.
std::optional<RdsOption> RdsName(const val& name) {
    return name.isString() ? RdsOptionFromName(Bytes(name)) : std::nullopt;
}

// An rds-… value: a string as a token writes it, a BigInt (exact, as decimal
// text) or a number.
std::string RdsValue(RdsOption option, const val& value) {
    bindings::RdsGiven given;
    if (value.isString())
        given.text = Bytes(value);
    else if (TypeName(value) == "bigint")
        given.text = Bytes(val::global("String")(value));
    else if (value.isNumber())
        given.number = value.as<double>();
    else
        Refuse(Refusal::WrongType, {.what = std::string(RdsOptionName(option)) + "'s value",
                                    .expected = "a number, a BigInt or a string",
                                    .actual = Kind(value)});
    return bindings::RdsValueText(option, given);
}

// The seed as its decimal text, exact for every 64-bit seed, and unlike a
// BigInt kept by JSON.stringify (a trial's record of its options); frame,
// lifetime and the other numbers as numbers, named values and "auto" as strings.
val RdsResult(RdsOption option, const std::string& text) {
    switch (bindings::RdsResultKindOf(option, text)) {
    case bindings::RdsResultKind::Whole:
        if (option == RdsOption::Seed) break;
        [[fallthrough]];
    case bindings::RdsResultKind::Number: return val::global("Number")(String(text));
    case bindings::RdsResultKind::Name: break;
    }
    return String(text);
}

val GetOption(double handle, val name) {
    return Answer([&] {
        WebSession& s = Find(handle);
        if (const auto rds = RdsName(name)) return RdsResult(*rds, s.binding.session().rdsOptionText(*rds));
        const Option option = kArguments.option(name);
        return kArguments.optionResult(option, s.binding.session().options().value(option));
    });
}

val SetOption(double handle, val name, val value) {
    return Answer([&] {
        WebSession& s = Find(handle);
        if (const auto rds = RdsName(name)) {
            const std::string text = RdsValue(*rds, value);
            s.binding.act([&](Session& session) { session.setRdsOption(*rds, text); });
            return val::undefined();
        }
        const Option option = kArguments.option(name);
        const OptionValue v = kArguments.optionValue(option, value, OptionValueRole(option));
        s.binding.act([&](Session& session) { session.setOption(option, v); });
        return val::undefined();
    });
}

val OptionsOf(double handle) {
    return Answer([&] {
        const Session& session = Find(handle).binding.session();
        const Options& options = session.options();
        val result = val::object();
        for (const OptionRow& row : kOptionTable)
            result.set(String(row.name), kArguments.optionResult(row.option, options.value(row.option)));
        for (const RdsOptionRow& row : kRdsOptionTable)
            result.set(String(row.name), RdsResult(row.option, session.rdsOptionText(row.option)));
        return result;
    });
}

val ImageSizeOf(double handle) {
    return Answer([&] { return val(Find(handle).binding.session().options().imageSize); });
}

val StimulusTypeOf(double handle) {
    return Answer([&] { return val(ItemNumber(Find(handle).binding.session().stimulusType())); });
}

val OccluderShapeOf(double handle) {
    return Answer([&] { return val(ItemNumber(Find(handle).binding.session().occluderShape())); });
}

val RandomStateOf(double handle) {
    return Answer([&] { return val(static_cast<double>(Find(handle).binding.session().randomState())); });
}

val SetRandomState(double handle, val value) {
    return Answer([&] {
        WebSession& s = Find(handle);
        const std::uint32_t state = kArguments.randomState(value);
        s.binding.act([&](Session& session) { session.setRandomState(state); });
        return val::undefined();
    });
}

const StimulusImage& Image(WebSession& s, int side) {
    const StimulusPair& pair = s.binding.session().pair();
    return side == 0 ? pair.left : pair.right;
}

// RGBA bytes, rows from the top, as a canvas takes them: in this build an
// image's own pixels (stimulus/color.h), so the view is of the image itself.
// Painting rewrites them in place; a new image size puts them elsewhere,
// and memory growth detaches the view.
val RgbaView(const StimulusImage& image) {
    static_assert(sizeof(Pixel) == 4);
    return View(reinterpret_cast<const std::uint8_t*>(image.data()), image.pixelCount() * std::size_t{4});
}

val Rgba(double handle, int side) {
    return Answer([&] { return RgbaView(Image(Find(handle), side)); });
}

// The same bytes for the caller's array, once it is one that holds them.
val RgbaFor(double handle, int side, val target) {
    return Answer([&] {
        if (!target.instanceof(val::global("Uint8ClampedArray")) && !target.instanceof(val::global("Uint8Array")))
            Refuse(Refusal::TargetType, {.what = "the target", .expected = "a Uint8ClampedArray or a Uint8Array"});
        const StimulusImage& image = Image(Find(handle), side);
        const std::size_t length = target["length"].as<std::size_t>();
        if (length != image.pixelCount() * 4)
            Refuse(Refusal::TargetLength, {.what = "the target",
                                           .expected = std::to_string(image.pixelCount() * 4),
                                           .actual = std::to_string(length)});
        return RgbaView(image);
    });
}

val Bmp(double handle, int side) {
    return Answer([&] {
        static std::vector<std::uint8_t> bmp;
        bmp = EncodeBmp(Image(Find(handle), side));
        return View(bmp.data(), bmp.size());
    });
}

// The state as bytes, in a buffer of the module's that the next call rewrites.
val SaveState(double handle) {
    return Answer([&] {
        static std::vector<std::uint8_t> bytes;
        bytes = Find(handle).binding.saveState();
        return View(bytes.data(), bytes.size());
    });
}

// A new session of a saved state, checked whole before the session is made.
val LoadState(val bytes) {
    return Answer([&] {
        if (bytes.instanceof(val::global("ArrayBuffer"))) bytes = val::global("Uint8Array").new_(bytes);
        if (!bytes.instanceof(val::global("Uint8Array")))
            Refuse(Refusal::WrongType,
                   {.what = "a saved state", .expected = "a Uint8Array or an ArrayBuffer", .actual = Kind(bytes)});
        std::vector<std::uint8_t> in(bytes["length"].as<std::size_t>());
        View(in.data(), in.size()).call<void>("set", bytes);
        SessionState state = bindings::DecodeState(in, "session");
        auto session = std::make_unique<WebSession>();
        session->binding.restore(std::move(state));
        return val(static_cast<double>(Sessions().add(std::move(session))));
    });
}

val Saved(double handle) {
    return Answer([&] { return Find(handle).saved; });
}

// The field table, and the kinds of failure.
val FieldTable() {
    return Answer([] {
        val fields = val::array();
        for (const FieldRow& row : kFieldTable) {
            val entry = val::object();
            entry.set("number", FieldNumber(row.field));
            entry.set("name", String(row.name));
            entry.set("defaultText", String(row.defaultText));
            fields.call<void>("push", entry);
        }
        return fields;
    });
}

// The option table: names, values (named ones, else none), the allowed
// range and the default, as a value is written.
val OptionTable() {
    return Answer([] {
        val options = val::array();
        for (const OptionRow& row : kOptionTable) {
            val entry = val::object();
            entry.set("name", String(row.name));
            val values = val::array();
            if (row.kind == OptionKind::Named)
                for (const std::string_view value : row.values) values.call<void>("push", String(value));
            entry.set("values", values);
            entry.set("low", row.low);
            entry.set("high", row.high);
            entry.set("defaultValue", kArguments.optionResult(row.option, row.defaultValue));
            options.call<void>("push", entry);
        }
        return options;
    });
}

val PixelsFor(val arcmin, val distance, val pitch, val whole) {
    return Answer([&] {
        if (TypeName(whole) != "boolean")
            Refuse(Refusal::WrongType, {.what = "whole", .expected = "a boolean", .actual = Kind(whole)});
        const double a = RealArgument(arcmin, "arcmin"), d = RealArgument(distance, "distanceMm"),
                     p = RealArgument(pitch, "pitchMm");
        return whole.as<bool>() ? val(PixelsForArcmin(a, d, p)) : val(PixelsForArcminUnrounded(a, d, p));
    });
}

val ArcminFor(val pixels, val distance, val pitch) {
    return Answer([&] {
        const Number number = NumberArgument(pixels);
        if (!pixels.isNumber())
            Refuse(Refusal::WrongType, {.what = "pixels", .expected = "a number", .actual = Kind(pixels)});
        if (!number.whole)
            Refuse(Refusal::WrongForm, {.what = "pixels", .expected = "a whole number", .actual = number.shown});
        return val(ArcminForPixels(*number.whole, RealArgument(distance, "distanceMm"),
                                   RealArgument(pitch, "pitchMm")));
    });
}

val ErrorKinds() {
    return Answer([] {
        val kinds = val::array();
        for (const ErrorKind kind :
             {ErrorKind::NotANumber, ErrorKind::DivisionByZero, ErrorKind::CannotCreate, ErrorKind::WriteError,
              ErrorKind::OutOfRange, ErrorKind::NotPainted})
            kinds.call<void>("push", String(ErrorKindName(kind)));
        return kinds;
    });
}

}  // namespace calls

}  // namespace
}  // namespace stereopair

EMSCRIPTEN_BINDINGS(stereopair) {
    using namespace emscripten;
    using namespace stereopair::calls;
    function("stereopairStart", &Start);
    function("stereopairCreate", &Create);
    function("stereopairRemove", &Remove);
    function("stereopairRun", &Run);
    function("stereopairField", &GetField);
    function("stereopairSetField", &SetField);
    function("stereopairSelectType", &SelectType);
    function("stereopairSelectOccluder", &SelectOccluder);
    function("stereopairPress", &PressButton);
    function("stereopairDrawRds", &DrawRds);
    function("stereopairRdsMap", &RdsMapView);
    function("stereopairSave", &Save);
    function("stereopairStimulusType", &StimulusTypeOf);
    function("stereopairSetStimulusType", &SetStimulusType);
    function("stereopairSetOccluderShape", &SetOccluderShape);
    function("stereopairOption", &GetOption);
    function("stereopairSetOption", &SetOption);
    function("stereopairOptions", &OptionsOf);
    function("stereopairImageSize", &ImageSizeOf);
    function("stereopairOptionTable", &OptionTable);
    function("stereopairPixelsForArcmin", &PixelsFor);
    function("stereopairArcminForPixels", &ArcminFor);
    function("stereopairOccluderShape", &OccluderShapeOf);
    function("stereopairRandomState", &RandomStateOf);
    function("stereopairSetRandomState", &SetRandomState);
    function("stereopairRgba", &Rgba);
    function("stereopairRgbaFor", &RgbaFor);
    function("stereopairBmp", &Bmp);
    function("stereopairSaved", &Saved);
    function("stereopairSaveState", &SaveState);
    function("stereopairLoadState", &LoadState);
    function("stereopairFieldTable", &FieldTable);
    function("stereopairErrorKinds", &ErrorKinds);
}
