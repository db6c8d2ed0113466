// The MEX gateway behind stereopair.Session (Session.m): sessions of the
// same core the window and the batch tool drive, for Octave and MATLAB.
//
// Only the C MEX API the two share is used. What every binding does (field
// keys, coercions and their refusals, tokens, sessions and their handles,
// pixel layouts, texts) is the binding layer's (bindings/common); this file
// converts Octave's values and raises Octave's errors.
//
// Errors are returned, never raised here: Octave puts the MEX function's name
// in front of the message of an error raised from MEX code, and a message
// must reach the caller exactly as the error box shows it. Session.m raises
// what it is given.

#include "mex.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bindings/common/action_errors.h"
#include "bindings/common/arguments.h"
#include "bindings/common/handle_table.h"
#include "bindings/common/host_arguments.h"
#include "bindings/common/pixels.h"
#include "bindings/common/rds_values.h"
#include "bindings/common/refusals.h"
#include "bindings/common/session.h"
#include "bindings/common/state_codec.h"
#include "bindings/common/tokens.h"
#include "bindings/common/utf16.h"
#include "session/session.h"
#include "session/texts.h"
#include "stimulus/display_units.h"
#include "stimulus/errors.h"
#include "stimulus/fields.h"
#include "stimulus/options.h"

namespace stereopair {
namespace {

using bindings::BindingSession;
using bindings::GivenNumber;
using bindings::Refusal;
using bindings::Refuse;
using bindings::Refused;

constexpr const char* kInvalidArgument = "stereopair:invalidArgument";
// Followed by ":" and the kind, as "stereopair:ActionError:notANumber".
constexpr std::string_view kActionErrorId = "stereopair:ActionError";
constexpr const char* kClassName = "stereopair.Session";
constexpr const char* kTokenHelp = "help stereopair.Session lists the tokens";

// Session.m calling the gateway wrongly; nothing has changed.
struct GatewayError {
    std::string message;
};

// ------------------------------------------------------------------- texts

// Octave's characters are bytes and hold UTF-8 as it is. MATLAB's are UTF-16
// code units, converted both ways by the binding layer.
constexpr bool kByteCharacters = sizeof(mxChar) == 1;

// A char row as given, NULs included; '' (0x0) when empty, as Octave and
// MATLAB write an empty text.
mxArray* CharRow(std::string_view text) {
    if (text.empty()) {
        const mwSize none[2] = {0, 0};
        return mxCreateCharArray(2, none);
    }
    if constexpr (kByteCharacters) {
        const mwSize dims[2] = {1, static_cast<mwSize>(text.size())};
        mxArray* row = mxCreateCharArray(2, dims);
        std::memcpy(mxGetChars(row), text.data(), text.size());
        return row;
    } else {
        const std::u16string units = bindings::Utf16FromBytes(text);
        const mwSize dims[2] = {1, static_cast<mwSize>(units.size())};
        mxArray* row = mxCreateCharArray(2, dims);
        if (!units.empty()) std::memcpy(mxGetChars(row), units.data(), units.size() * sizeof(mxChar));
        return row;
    }
}

// How a value is written in Octave: 'text' with its quotes doubled, and
// anything unprintable escaped, so that a message stays one readable line.
std::string Quoted(std::string_view text) {
    std::string out = "'";
    for (const char c : PrintableText(text)) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

std::string ClassName(const mxArray* value) { return mxGetClassName(value); }

bool IsCharRow(const mxArray* value) {
    return mxIsChar(value) && mxGetNumberOfDimensions(value) == 2 &&
           (mxGetM(value) == 1 || mxGetNumberOfElements(value) == 0);
}

std::string Text(const mxArray* value, std::string_view what) {
    if (!mxIsChar(value))
        Refuse(Refusal::WrongType, {.what = what, .expected = "a char row", .actual = "a " + ClassName(value)});
    if (!IsCharRow(value))
        Refuse(Refusal::WrongForm, {.what = what,
                                    .expected = "a char row",
                                    .actual = "a char array of " + std::to_string(mxGetM(value)) + " rows"});
    const std::size_t count = mxGetNumberOfElements(value);
    if (count == 0) return {};
    const mxChar* units = mxGetChars(value);
    if constexpr (kByteCharacters) {
        return std::string(reinterpret_cast<const char*>(units), count);
    } else {
        return bindings::BytesFromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(units), count));
    }
}

// ----------------------------------------------------------------- numbers

// A real numeric scalar, as a whole number if it is one that fits, and as
// it would be written, for messages.
using Number = bindings::HostNumber;

std::string ShownDouble(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return std::string(buffer, end);
}

template <typename T>
Number IntegerNumber(const mxArray* value) {
    const T v = *static_cast<const T*>(mxGetData(value));
    Number n{std::nullopt, std::to_string(v)};
    if (std::cmp_less_equal(v, std::numeric_limits<std::int64_t>::max())) n.whole = static_cast<std::int64_t>(v);
    return n;
}

Number NumberArgument(const mxArray* value, std::string_view what) {
    const auto notANumber = [&] {
        Refuse(Refusal::WrongType, {.what = what, .expected = "a number", .actual = "a " + ClassName(value)});
    };
    if (!mxIsNumeric(value)) notANumber();
    if (mxIsComplex(value)) Refuse(Refusal::NotReal, {.what = what});
    // A sparse zero stores no element to read.
    if (mxIsSparse(value)) Refuse(Refusal::WrongForm, {.what = what, .expected = "a full number", .actual = "a sparse one"});
    if (mxGetNumberOfElements(value) != 1)
        Refuse(Refusal::WrongForm, {.what = what,
                                    .expected = "one number",
                                    .actual = std::to_string(mxGetNumberOfElements(value))});
    switch (mxGetClassID(value)) {
    case mxDOUBLE_CLASS: {
        const double v = *static_cast<const double*>(mxGetData(value));
        return {bindings::WholeNumber(v), ShownDouble(v)};
    }
    case mxSINGLE_CLASS: {
        const float v = *static_cast<const float*>(mxGetData(value));
        char buffer[64];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
        return {bindings::WholeNumber(v), std::isfinite(v) ? std::string(buffer, end) : ShownDouble(v)};
    }
    case mxINT8_CLASS: return IntegerNumber<std::int8_t>(value);
    case mxUINT8_CLASS: return IntegerNumber<std::uint8_t>(value);
    case mxINT16_CLASS: return IntegerNumber<std::int16_t>(value);
    case mxUINT16_CLASS: return IntegerNumber<std::uint16_t>(value);
    case mxINT32_CLASS: return IntegerNumber<std::int32_t>(value);
    case mxUINT32_CLASS: return IntegerNumber<std::uint32_t>(value);
    case mxINT64_CLASS: return IntegerNumber<std::int64_t>(value);
    case mxUINT64_CLASS: return IntegerNumber<std::uint64_t>(value);
    default: notANumber();
    }
    return {};
}

// A real numeric scalar of any class, as a double.
double RealArgument(const mxArray* value, std::string_view what) {
    NumberArgument(value, what);  // refuses what is not one real number
    return mxGetScalar(value);
}

// ------------------------------------------------------------ the host

// Octave's values as the binding layer reads fields, options and numbers.
struct OctaveHost {
    using Value = const mxArray*;
    static_assert(kFieldCount == 14);
    static constexpr bindings::HostWords kWords = {
        .text = "a char row",
        .fieldKey = "a name (char) or a number from 1 to 14",
        .fieldText = "a char row or a number",
        .optionValue = "a char row or a number",
        .namedValueIsText = false,
    };
    bool isText(Value value) const { return mxIsChar(value); }
    std::string text(Value value, std::string_view what) const { return Text(value, what); }
    std::string quoted(Value, std::string_view text) const { return Quoted(text); }
    bool isNumber(Value value) const { return mxIsNumeric(value); }
    Number number(Value value, std::string_view what) const { return NumberArgument(value, what); }
    std::string typeName(Value value) const { return "a " + ClassName(value); }
    mxArray* textResult(std::string_view text) const { return CharRow(text); }
    mxArray* wholeResult(std::int64_t value) const { return mxCreateDoubleScalar(static_cast<double>(value)); }
};

constexpr OctaveHost kHost;
const bindings::HostArguments<OctaveHost> kArguments(kHost);

// The rds-… option a char row names, if it is one.
std::optional<RdsOption> RdsName(const mxArray* name) {
    return IsCharRow(name) ? RdsOptionFromName(Text(name, "an option's name")) : std::nullopt;
}

// An rds-… value: a char row as a token writes it, an integer class (exact,
// as decimal text: a uint64 seed above 2^53), or any other real number.
std::string RdsValue(RdsOption option, const mxArray* value) {
    const std::string what = std::string(RdsOptionName(option)) + "'s value";
    bindings::RdsGiven given;
    if (mxIsChar(value)) {
        given.text = Text(value, what);
    } else {
        const Number number = NumberArgument(value, what);  // refuses what is not one real number
        if (mxGetClassID(value) == mxUINT64_CLASS)
            given.text = std::to_string(*static_cast<const std::uint64_t*>(mxGetData(value)));
        else if (!mxIsDouble(value) && !mxIsSingle(value))  // an integer class
            given.text = std::to_string(*number.whole);
        else
            given.number = mxGetScalar(value);
    }
    return bindings::RdsValueText(option, given);
}

// The seed as a uint64, exact for every seed; the other numbers as doubles,
// named values and "auto" as char rows.
mxArray* RdsResult(RdsOption option, const std::string& text) {
    switch (bindings::RdsResultKindOf(option, text)) {
    case bindings::RdsResultKind::Whole:
        if (option == RdsOption::Seed) {
            mxArray* seed = mxCreateNumericMatrix(1, 1, mxUINT64_CLASS, mxREAL);
            *static_cast<std::uint64_t*>(mxGetData(seed)) = std::stoull(text);
            return seed;
        }
        [[fallthrough]];
    case bindings::RdsResultKind::Number: {
        double value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return mxCreateDoubleScalar(value);
    }
    case bindings::RdsResultKind::Name: break;
    }
    return CharRow(text);
}

// Every option, then every rds-… option, under its name with '_' for '-'.
mxArray* AllOptionsStruct(const Session& session) {
    constexpr std::size_t count = kOptionCount + kRdsOptionCount;
    std::array<std::string, count> names;
    std::array<const char*, count> pointers;
    for (std::size_t i = 0; i < count; ++i) {
        names[i] = i < kOptionCount ? kOptionTable[i].name : kRdsOptionTable[i - kOptionCount].name;
        std::replace(names[i].begin(), names[i].end(), '-', '_');
        pointers[i] = names[i].c_str();
    }
    mxArray* result = mxCreateStructMatrix(1, 1, static_cast<int>(count), pointers.data());
    for (std::size_t i = 0; i < count; ++i) {
        mxArray* value = nullptr;
        if (i < kOptionCount) {
            const Option option = kOptionTable[i].option;
            value = kArguments.optionResult(option, session.options().value(option));
        } else {
            const RdsOption option = kRdsOptionTable[i - kOptionCount].option;
            value = RdsResult(option, session.rdsOptionText(option));
        }
        mxSetFieldByNumber(result, 0, static_cast<int>(i), value);
    }
    return result;
}

// One of draw-rds's maps as an N x N single, M(row, col), row 1 at the top.
mxArray* RdsMapMatrix(const std::vector<float>& values, int side) {
    const auto n = static_cast<std::size_t>(side);
    mxArray* matrix = mxCreateNumericMatrix(n, n, mxSINGLE_CLASS, mxREAL);
    auto* out = static_cast<float*>(mxGetData(matrix));
    for (std::size_t row = 0; row < n; ++row)
        for (std::size_t col = 0; col < n; ++col) out[col * n + row] = values[row * n + col];
    return matrix;
}

std::vector<Step> TokensArgument(const mxArray* tokens) {
    if (!mxIsCell(tokens))
        Refuse(Refusal::RunTakesTokens,
               {.expected = "a cell array of tokens", .actual = "a " + ClassName(tokens), .help = "s.run({'draw-all'})"});
    const std::size_t count = mxGetNumberOfElements(tokens);
    if (count != 0 && (mxGetNumberOfDimensions(tokens) != 2 || (mxGetM(tokens) != 1 && mxGetN(tokens) != 1)))
        Refuse(Refusal::CallArguments, {.what = "run",
                                        .expected = "a row (or column) of tokens",
                                        .actual = "a cell array of " + std::to_string(mxGetM(tokens)) + " rows"});
    std::vector<Step> steps;
    steps.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const mxArray* token = mxGetCell(tokens, i);
        const std::string what = "token " + std::to_string(i + 1);
        if (!token) Refuse(Refusal::WrongType, {.what = what, .expected = "a char row", .actual = "an empty cell"});
        steps.push_back(kArguments.token(token, what, i + 1, kTokenHelp));
    }
    return steps;
}

// ------------------------------------------------------------------ pixels

// A new N x N x 3 uint8 array for an image, L(row, col, channel), which the
// caller fills in place: Session.m hands it on as it is.
#if defined(HAVE_OCTAVE)
// Octave turns an array a MEX file made with mxCreate* into one of its own
// element by element, which for 270,000 uint8 elements takes about as long
// as painting the image, and its zeros() of an integer class is as slow. An
// array the interpreter made itself is handed back as it is, so the array
// is made there: a typecast to uint8 (always a new array) of an int8 zero
// column kept for the last size asked for, reshaped to N x N x 3 (which
// shares the typecast's elements), then filled in place. The arguments of
// both calls are kept too, so that a read makes nothing else.
struct KeptArguments {
    mxArray* zeroColumn = nullptr;
    mxArray* shape = nullptr;  // [N N 3]
    mxArray* uint8Name = nullptr;
};
KeptArguments kept;

void EndKeptArguments() {
    for (mxArray** array : {&kept.zeroColumn, &kept.shape, &kept.uint8Name}) {
        if (*array) mxDestroyArray(*array);
        *array = nullptr;
    }
}

mxArray* Persistent(mxArray* array) {
    if (!array) throw std::bad_alloc();
    mexMakeArrayPersistent(array);
    return array;
}

mxArray* NewImageArray(std::size_t side) {
    const std::size_t bytes = 3 * side * side;
    // All three are made again if any is missing, as after a failed making.
    if (!kept.zeroColumn || !kept.shape || !kept.uint8Name || mxGetNumberOfElements(kept.zeroColumn) != bytes) {
        EndKeptArguments();
        mxArray* size[3] = {mxCreateDoubleScalar(static_cast<double>(bytes)), mxCreateDoubleScalar(1),
                            mxCreateString("int8")};
        mxArray* zeros = nullptr;
        if (mexCallMATLAB(1, &zeros, 3, size, "zeros") != 0) throw std::bad_alloc();
        kept.zeroColumn = Persistent(zeros);
        kept.shape = Persistent(mxCreateDoubleMatrix(1, 3, mxREAL));
        double* const shape = mxGetPr(kept.shape);
        shape[0] = shape[1] = static_cast<double>(side);
        shape[2] = 3;
        kept.uint8Name = Persistent(mxCreateString("uint8"));
    }
    mxArray* typecastArguments[2] = {kept.zeroColumn, kept.uint8Name};
    mxArray* column = nullptr;
    if (mexCallMATLAB(1, &column, 2, typecastArguments, "typecast") != 0 || !column) throw std::bad_alloc();
    mxArray* reshapeArguments[2] = {column, kept.shape};
    mxArray* image = nullptr;
    const int failed = mexCallMATLAB(1, &image, 2, reshapeArguments, "reshape");
    mxDestroyArray(column);
    if (failed != 0 || !image) throw std::bad_alloc();
    return image;
}
#else
void EndKeptArguments() {}

mxArray* NewImageArray(std::size_t side) {
    const mwSize dims[3] = {static_cast<mwSize>(side), static_cast<mwSize>(side), 3};
    return mxCreateUninitNumericArray(3, dims, mxUINT8_CLASS, mxREAL);
}
#endif

mxArray* ImageArray(const StimulusImage& image) {
    const std::size_t plane = static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height());
    mxArray* array = NewImageArray(static_cast<std::size_t>(image.width()));
    auto* const red = static_cast<std::uint8_t*>(mxGetData(array));
    // Column-major planes, one pass from the painted image.
    bindings::CopyPlanes(image.data(), image.width(), image.height(), red, red + plane, red + 2 * plane);
    return array;
}

// ---------------------------------------------------------------- sessions

// The live sessions by number (bindings/common/handle_table.h). While any
// lives, the MEX file stays locked in memory, so that `clear mex` or `clear
// all` cannot take the table away from the objects that hold its numbers.
class SessionTable {
public:
    std::uint64_t add() {
        const std::uint64_t number = sessions_.add(std::make_unique<BindingSession>(bindings::MakeFileSaver()));
        if (sessions_.size() == 1) mexLock();
        return number;
    }

    BindingSession& find(std::uint64_t number) { return sessions_.find(number); }

    void remove(std::uint64_t number) {
        if (sessions_.remove(number) && sessions_.size() == 0) mexUnlock();
    }

    void clear() {
        const bool locked = sessions_.size() != 0;
        sessions_.clear();
        if (locked) mexUnlock();
    }

    std::size_t size() const { return sessions_.size(); }

private:
    bindings::HandleTable<BindingSession> sessions_{kClassName};
};

// Made on first use and ended by the MEX exit hook (Octave's exit, or the
// MEX file cleared), not by a static destructor, which could run before the
// interpreter's last calls into this file at exit.
SessionTable* table = nullptr;

void EndTable() {
    if (table) table->clear();
    delete table;
    table = nullptr;
    EndKeptArguments();
}

SessionTable& Table() {
    if (!table) {
        table = new SessionTable;
        mexAtExit(EndTable);
    }
    return *table;
}

// ---------------------------------------------------------------- commands

struct Call {
    std::string_view command;
    int nrhs;
    const mxArray** prhs;
    mxArray** result;

    // Argument i (0-based, after the command and the session): the method's
    // own arguments, counted for messages as the caller wrote them.
    const mxArray* argument(int i) const { return prhs[2 + i]; }

    void expect(int count, std::string_view what) const {
        const int given = nrhs - 2;
        if (given != count)
            Refuse(Refusal::CallArguments,
                   {.what = command,
                    .expected = what,
                    .actual = std::to_string(given) + (given == 1 ? " argument" : " arguments")});
    }
};

std::uint64_t SessionNumber(const mxArray* handle) {
    if (!handle || mxGetClassID(handle) != mxUINT64_CLASS || mxGetNumberOfElements(handle) != 1 ||
        mxIsComplex(handle))
        Refuse(Refusal::NotASession, {.what = kClassName});
    return *static_cast<const std::uint64_t*>(mxGetData(handle));
}

mxArray* DoubleScalar(double v) { return mxCreateDoubleScalar(v); }

mxArray* SessionHandle(std::uint64_t number) {
    mxArray* handle = mxCreateNumericMatrix(1, 1, mxUINT64_CLASS, mxREAL);
    *static_cast<std::uint64_t*>(mxGetData(handle)) = number;
    return handle;
}

mxArray* LastError(const BindingSession& session) {
    const char* names[] = {"kind", "field", "message"};
    mxArray* error = mxCreateStructMatrix(1, 1, 3, names);
    const auto& last = session.lastError();
    mxSetField(error, 0, "kind", CharRow(last ? last->kind : ""));
    mxSetField(error, 0, "field", CharRow(last ? last->field : ""));
    mxSetField(error, 0, "message", CharRow(last ? std::string_view(last->message) : ""));
    return error;
}

// A uint8 row of a saved state's bytes, and the bytes of one given.
mxArray* ByteRow(const std::vector<std::uint8_t>& bytes) {
    mxArray* row = mxCreateNumericMatrix(1, bytes.size(), mxUINT8_CLASS, mxREAL);
    if (!bytes.empty()) std::memcpy(mxGetData(row), bytes.data(), bytes.size());
    return row;
}

std::span<const std::uint8_t> StateBytes(const mxArray* value) {
    if (mxGetClassID(value) != mxUINT8_CLASS || mxIsComplex(value))
        Refuse(Refusal::WrongType,
               {.what = "a saved state", .expected = "a uint8 array", .actual = "a " + ClassName(value)});
    return {static_cast<const std::uint8_t*>(mxGetData(value)), mxGetNumberOfElements(value)};
}

// Each command reads its arguments first, then makes its one change
// through the session's act, which keeps what failed for lastError.
void Perform(const Call& call, BindingSession& session) {
    const std::string_view c = call.command;
    const Session& s = session.session();
    if (c == "run") {
        call.expect(1, "a cell array of tokens");
        session.run(TokensArgument(call.argument(0)));
    } else if (c == "setField") {
        call.expect(2, "a field and its text");
        const Field field = kArguments.field(call.argument(0));
        std::string text = kArguments.fieldText(call.argument(1));
        session.act([&](Session& acting) { acting.setField(field, std::move(text)); });
    } else if (c == "field") {
        call.expect(1, "a field");
        *call.result = CharRow(s.field(kArguments.field(call.argument(0))));
    } else if (c == "selectType") {
        call.expect(1, "an item number");
        const StimulusType type = kArguments.typeItem(call.argument(0));
        session.act([&](Session& acting) { acting.selectType(type); });
    } else if (c == "selectOccluder") {
        call.expect(1, "an item number");
        const OccluderShape shape = kArguments.occluderItem(call.argument(0));
        session.act([&](Session& acting) { acting.selectOccluder(shape); });
    } else if (c == "stimulusType" || c == "occluderShape") {
        call.expect(0, "no arguments");
        *call.result = DoubleScalar(c == "stimulusType" ? ItemNumber(s.stimulusType()) : ItemNumber(s.occluderShape()));
    } else if (c == "setStimulusType") {
        call.expect(1, "an item number");
        const StimulusType type = kArguments.typeItem(call.argument(0));
        session.act([&](Session& acting) { acting.setStimulusType(type); });
    } else if (c == "setOccluderShape") {
        call.expect(1, "an item number");
        const OccluderShape shape = kArguments.occluderItem(call.argument(0));
        session.act([&](Session& acting) { acting.setOccluderShape(shape); });
    } else if (c == "option") {
        call.expect(1, "an option's name");
        if (const auto rds = RdsName(call.argument(0))) {
            *call.result = RdsResult(*rds, s.rdsOptionText(*rds));
            return;
        }
        const Option option = kArguments.option(call.argument(0));
        *call.result = kArguments.optionResult(option, s.options().value(option));
    } else if (c == "setOption") {
        call.expect(2, "an option's name and its value");
        if (const auto rds = RdsName(call.argument(0))) {
            const std::string text = RdsValue(*rds, call.argument(1));
            session.act([&](Session& acting) { acting.setRdsOption(*rds, text); });
            return;
        }
        const Option option = kArguments.option(call.argument(0));
        const OptionValue value = kArguments.optionValue(option, call.argument(1), "an option's value");
        session.act([&](Session& acting) { acting.setOption(option, value); });
    } else if (c == "options") {
        call.expect(0, "no arguments");
        *call.result = AllOptionsStruct(s);
    } else if (c == "takeState") {
        // A copy: a new session takes up the state of the one copied. The
        // arguments after it are the ones the caller gave copy.
        if (call.nrhs < 3) throw GatewayError{"takeState takes the session copied"};
        if (const int given = call.nrhs - 3; given != 0)
            Refuse(Refusal::CallArguments,
                   {.what = "copy",
                    .expected = "no arguments",
                    .actual = std::to_string(given) + (given == 1 ? " argument" : " arguments")});
        const BindingSession& original = Table().find(SessionNumber(call.argument(0)));
        session.restore(original.session().state());
    } else if (c == "loadState") {
        // Checked whole before the session changes.
        call.expect(1, "a saved state");
        session.restore(bindings::DecodeState(StateBytes(call.argument(0)), kClassName));
    } else if (c == "saveState") {
        call.expect(0, "no arguments");
        *call.result = ByteRow(session.saveState());
    } else if (c == "drawJulesz" || c == "drawSparse" || c == "drawOccluder" || c == "drawAll") {
        call.expect(0, "no arguments");
        const Press button = c == "drawJulesz"     ? Press::DrawJulesz
                             : c == "drawSparse"   ? Press::DrawSparse
                             : c == "drawOccluder" ? Press::DrawOccluder
                                                   : Press::DrawAll;
        session.act([&](Session& acting) { acting.press(button); });
    } else if (c == "drawRds") {
        call.expect(0, "no arguments");
        session.act([](Session& acting) { acting.drawRds(); });
    } else if (c == "luminanceLeft" || c == "luminanceRight" || c == "disparityLeft" || c == "disparityRight") {
        call.expect(0, "no arguments");
        const auto truth = session.act([](Session& acting) { return acting.rdsTruth(); });
        const std::vector<float>& values = c == "luminanceLeft"    ? truth->luminanceLeft
                                           : c == "luminanceRight" ? truth->luminanceRight
                                           : c == "disparityLeft"  ? truth->disparityLeft
                                                                   : truth->disparityRight;
        *call.result = RdsMapMatrix(values, truth->side);
    } else if (c == "saveLeft" || c == "saveRight") {
        call.expect(1, "a file name");
        const std::string name = Text(call.argument(0), "a file name");
        bindings::CheckFileName(name);
        session.act([&](Session& acting) { acting.save(c == "saveLeft" ? ImageSide::Left : ImageSide::Right, name); });
    } else if (c == "left" || c == "right") {
        call.expect(0, "no arguments");
        *call.result = ImageArray(c == "left" ? s.pair().left : s.pair().right);
    } else if (c == "randomState") {
        call.expect(0, "no arguments");
        *call.result = DoubleScalar(s.randomState());
    } else if (c == "setRandomState") {
        call.expect(1, "a number");
        const std::uint32_t state = kArguments.randomState(call.argument(0));
        session.act([&](Session& acting) { acting.setRandomState(state); });
    } else if (c == "lastError") {
        call.expect(0, "no arguments");
        *call.result = LastError(session);
    } else if (c == "describe") {
        call.expect(0, "no arguments");
        *call.result = CharRow(SessionSummary(s, kClassName, SummaryForm::Sentence));
    } else {
        throw GatewayError{"the gateway has no command " + Quoted(c)};
    }
}

mxArray* ErrorStruct(const std::string& identifier, std::string_view message) {
    const char* names[] = {"identifier", "message"};
    mxArray* error = mxCreateStructMatrix(1, 1, 2, names);
    mxSetField(error, 0, "identifier", mxCreateString(identifier.c_str()));
    mxSetField(error, 0, "message", CharRow(message));
    return error;
}

// [err, value] = gateway(command, session, arguments...): err is [] when the
// command did what it was asked, else a struct for error().
void Gateway(int nrhs, const mxArray** prhs, mxArray** error, mxArray** value) {
    try {
        if (nrhs < 1 || !IsCharRow(prhs[0])) throw GatewayError{"the gateway takes a command first"};
        const std::string command = Text(prhs[0], "a command");
        const auto expect = [&](int count, std::string_view what) {
            if (nrhs - 1 != count)
                Refuse(Refusal::CallArguments, {.what = command,
                                                .expected = what,
                                                .actual = std::to_string(nrhs - 1) +
                                                          (nrhs - 1 == 1 ? " argument" : " arguments")});
        };
        if (command == "new") {
            if (nrhs > 1) Refuse(Refusal::NoArguments, {.what = "stereopair.Session()"});
            *value = SessionHandle(Table().add());

        } else if (command == "pixelsForArcmin") {
            // pixelsForArcmin.m gives 'whole', false as a logical fourth.
            if (nrhs - 1 != 4) expect(3, "arcmin, a viewing distance and a pixel pitch");
            const double arcmin = RealArgument(prhs[1], "the disparity in arcmin");
            const double distance = RealArgument(prhs[2], "the viewing distance");
            const double pitch = RealArgument(prhs[3], "the pixel pitch");
            const mxArray* whole = nrhs - 1 == 4 ? prhs[4] : nullptr;
            if (whole && (!mxIsLogical(whole) || mxGetNumberOfElements(whole) != 1))
                Refuse(Refusal::WrongType, {.what = "whole", .expected = "true or false", .actual = "a " + ClassName(whole)});
            *value = DoubleScalar(!whole || mxIsLogicalScalarTrue(whole)
                                      ? PixelsForArcmin(arcmin, distance, pitch)
                                      : PixelsForArcminUnrounded(arcmin, distance, pitch));
        } else if (command == "arcminForPixels") {
            expect(3, "pixels, a viewing distance and a pixel pitch");
            const Number pixels = NumberArgument(prhs[1], "the disparity in pixels");
            if (!pixels.whole)
                Refuse(Refusal::WrongForm,
                       {.what = "the disparity in pixels", .expected = "a whole number", .actual = pixels.shown});
            const double distance = RealArgument(prhs[2], "the viewing distance");
            const double pitch = RealArgument(prhs[3], "the pixel pitch");
            *value = DoubleScalar(ArcminForPixels(*pixels.whole, distance, pitch));
        } else if (command == "delete") {
            // Deleting twice, or at exit after the table has gone, is no error.
            if (table && nrhs == 2) table->remove(SessionNumber(prhs[1]));
        } else if (command == "liveSessions") {
            *value = DoubleScalar(static_cast<double>(table ? table->size() : 0));
        } else {
            BindingSession& session = Table().find(SessionNumber(nrhs >= 2 ? prhs[1] : nullptr));
            Perform(Call{command, nrhs, prhs, value}, session);
        }
        if (!*value) *value = mxCreateDoubleMatrix(0, 0, mxREAL);
        *error = mxCreateDoubleMatrix(0, 0, mxREAL);
    } catch (const GatewayError& e) {
        *error = ErrorStruct(kInvalidArgument, e.message);
    } catch (...) {
        const auto failure = bindings::DescribeFailure(std::current_exception());
        if (!failure) throw;
        switch (failure->kind) {
        case bindings::Failure::Kind::WrongType:
        case bindings::Failure::Kind::WrongValue: *error = ErrorStruct(kInvalidArgument, failure->message); break;
        case bindings::Failure::Kind::Action:
            *error = ErrorStruct(std::string(kActionErrorId) + ":" + bindings::CamelCaseName(failure->action.kind),
                                 failure->message);
            break;
        case bindings::Failure::Kind::OutOfMemory:
            *error = ErrorStruct("stereopair:outOfMemory", failure->message);
            break;
        }
    }
    if (!*value) *value = mxCreateDoubleMatrix(0, 0, mxREAL);
}

}  // namespace
}  // namespace stereopair

extern "C" __attribute__((visibility("default"))) void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                                                   const mxArray* prhs[]) {
    mxArray* error = nullptr;
    mxArray* value = nullptr;
    stereopair::Gateway(nrhs, prhs, &error, &value);
    plhs[0] = error;
    if (nlhs >= 2) plhs[1] = value;
    else mxDestroyArray(value);
}
