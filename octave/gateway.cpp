// The MEX gateway behind stereopair.Session (Session.m): sessions of the
// same core the window and the batch tool drive, for Octave and MATLAB.
//
// Only the C MEX API the two share is used. Sessions live in a table under
// numbers that are never given out twice, so a number made up, or kept after
// its session was deleted, is refused rather than followed.
//
// Errors are returned, never raised here: Octave puts the MEX function's name
// in front of the message of an error raised from MEX code, and a message
// must reach the caller exactly as the error box shows it. Session.m raises
// what it is given.

#include "mex.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "export/bmp_file.h"
#include "stimulus/errors.h"
#include "stimulus/fields.h"
#include "stimulus/script.h"
#include "stimulus/session.h"

namespace stereopair {
namespace {

constexpr const char* kInvalidArgument = "stereopair:invalidArgument";
constexpr const char* kActionErrorId = "stereopair:ActionError";

// A call that cannot be carried out as asked; nothing has changed.
struct ArgumentError {
    std::string message;
};

// ------------------------------------------------------------------- texts

// Octave's characters are bytes and hold UTF-8 as it is. MATLAB's are UTF-16
// code units, converted both ways here; a lone surrogate travels as its
// three-byte form so that it comes back unchanged.
constexpr bool kByteCharacters = sizeof(mxChar) == 1;

void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string Utf8FromUnits(const mxChar* units, std::size_t count) {
    std::string out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t code = static_cast<std::uint16_t>(units[i]);
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < count) {
            const std::uint32_t low = static_cast<std::uint16_t>(units[i + 1]);
            if (low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        AppendUtf8(out, code);
    }
    return out;
}

// Bytes that are not UTF-8 become U+FFFD: a UTF-16 text cannot hold them.
std::vector<mxChar> UnitsFromUtf8(std::string_view text) {
    std::vector<mxChar> units;
    units.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        std::uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        if (length == 0 || lead > 0xF4 || i + length > text.size()) length = 0;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                length = 0;
                break;
            }
            code = (code << 6) | (next & 0x3F);
        }
        const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (length == 0 || code < smallest[length] || code > 0x10FFFF) {
            units.push_back(static_cast<mxChar>(0xFFFD));
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            units.push_back(static_cast<mxChar>(0xD800 + ((code - 0x10000) >> 10)));
            units.push_back(static_cast<mxChar>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<mxChar>(code));
        }
        i += length;
    }
    return units;
}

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
        const std::vector<mxChar> units = UnitsFromUtf8(text);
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
    if (!mxIsChar(value)) throw ArgumentError{std::string(what) + " must be a char row, not a " + ClassName(value)};
    if (!IsCharRow(value))
        throw ArgumentError{std::string(what) + " must be a char row, not a char array of " +
                            std::to_string(mxGetM(value)) + " rows"};
    const std::size_t count = mxGetNumberOfElements(value);
    if (count == 0) return {};
    const mxChar* units = mxGetChars(value);
    if constexpr (kByteCharacters) {
        return std::string(reinterpret_cast<const char*>(units), count);
    } else {
        return Utf8FromUnits(units, count);
    }
}

// A NUL would cut the name short on its way to the file system, so that
// another file than the one named would be written.
void CheckFileName(const std::string& name) {
    if (name.find('\0') != std::string::npos) throw ArgumentError{"a file name must not hold a NUL character"};
}

// ----------------------------------------------------------------- numbers

// A real numeric scalar, as a whole number if it is one that fits, and as
// it would be written, for messages.
struct Number {
    std::optional<long long> whole;
    std::string shown;
};

std::string ShownDouble(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return std::string(buffer, end);
}

std::optional<long long> WholeDouble(double v) {
    // 2^63 is the first double past the range of long long.
    if (!std::isfinite(v) || v != std::trunc(v) || v < -9223372036854775808.0 || v >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<long long>(v);
}

template <typename T>
Number IntegerNumber(const mxArray* value) {
    const T v = *static_cast<const T*>(mxGetData(value));
    Number n{std::nullopt, std::to_string(v)};
    if (std::cmp_less_equal(v, std::numeric_limits<long long>::max())) n.whole = static_cast<long long>(v);
    return n;
}

Number NumberArgument(const mxArray* value, std::string_view what) {
    if (!mxIsNumeric(value)) throw ArgumentError{std::string(what) + " must be a number, not a " + ClassName(value)};
    if (mxIsComplex(value)) throw ArgumentError{std::string(what) + " must be a real number"};
    // A sparse zero stores no element to read.
    if (mxIsSparse(value)) throw ArgumentError{std::string(what) + " must be a full number, not a sparse one"};
    if (mxGetNumberOfElements(value) != 1)
        throw ArgumentError{std::string(what) + " must be one number, not " +
                            std::to_string(mxGetNumberOfElements(value))};
    switch (mxGetClassID(value)) {
    case mxDOUBLE_CLASS: {
        const double v = *static_cast<const double*>(mxGetData(value));
        return {WholeDouble(v), ShownDouble(v)};
    }
    case mxSINGLE_CLASS: {
        const float v = *static_cast<const float*>(mxGetData(value));
        char buffer[64];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
        return {WholeDouble(v), std::isfinite(v) ? std::string(buffer, end) : ShownDouble(v)};
    }
    case mxINT8_CLASS: return IntegerNumber<std::int8_t>(value);
    case mxUINT8_CLASS: return IntegerNumber<std::uint8_t>(value);
    case mxINT16_CLASS: return IntegerNumber<std::int16_t>(value);
    case mxUINT16_CLASS: return IntegerNumber<std::uint16_t>(value);
    case mxINT32_CLASS: return IntegerNumber<std::int32_t>(value);
    case mxUINT32_CLASS: return IntegerNumber<std::uint32_t>(value);
    case mxINT64_CLASS: return IntegerNumber<std::int64_t>(value);
    case mxUINT64_CLASS: return IntegerNumber<std::uint64_t>(value);
    default: throw ArgumentError{std::string(what) + " must be a number, not a " + ClassName(value)};
    }
}

// ------------------------------------------------------------------ fields

Field FieldArgument(const mxArray* key) {
    if (mxIsChar(key)) {
        const std::string name = Text(key, "a field's name");
        if (const auto field = FieldFromName(name)) return *field;
        throw ArgumentError{UnknownFieldNameMessage(Quoted(name))};
    }
    if (!mxIsNumeric(key))
        throw ArgumentError{"a field is a name (char) or a number from 1 to " + std::to_string(kFieldCount) +
                            ", not a " + ClassName(key)};
    const Number n = NumberArgument(key, "a field number");
    if (const auto field = n.whole && std::in_range<long>(*n.whole) ? FieldFromNumber(static_cast<long>(*n.whole))
                                                                     : std::nullopt)
        return *field;
    throw ArgumentError{FieldNumberOutOfRangeMessage(n.shown)};
}

template <typename Item>
Item ItemArgument(const mxArray* value, const SelectionGroup& group, std::optional<Item> (*fromItem)(long long)) {
    const Number n = NumberArgument(value, "an item");
    if (const auto item = n.whole ? fromItem(*n.whole) : std::nullopt) return *item;
    throw ArgumentError{ItemOutOfRangeMessage(group, n.shown)};
}

std::uint32_t RandomStateArgument(const mxArray* value) {
    const Number n = NumberArgument(value, "the random state");
    if (const auto state = n.whole ? RandomStateFromNumber(*n.whole) : std::nullopt) return *state;
    throw ArgumentError{RandomStateOutOfRangeMessage(n.shown)};
}

std::vector<Step> TokensArgument(const mxArray* tokens) {
    if (!mxIsCell(tokens))
        throw ArgumentError{"run takes a cell array of tokens, not a " + ClassName(tokens) +
                            "; write s.run({'draw-all'})"};
    const std::size_t count = mxGetNumberOfElements(tokens);
    if (count != 0 && (mxGetNumberOfDimensions(tokens) != 2 || (mxGetM(tokens) != 1 && mxGetN(tokens) != 1)))
        throw ArgumentError{"run takes a row (or column) of tokens, not a cell array of " +
                            std::to_string(mxGetM(tokens)) + " rows"};
    std::vector<Step> steps;
    steps.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const mxArray* token = mxGetCell(tokens, i);
        const std::string what = "token " + std::to_string(i + 1);
        if (!token) throw ArgumentError{what + " must be a char row, not an empty cell"};
        const std::string text = Text(token, what);
        auto step = ParseToken(text);
        // Its arrays are the window's size, so options wait for their own calls.
        if (step && std::holds_alternative<SetOption>(*step)) step.reset();
        if (!step)
            throw ArgumentError{"cannot use the token " + Quoted(text) + " (" + what +
                                "); help stereopair.Session lists the tokens"};
        if (const auto* save = std::get_if<SaveImage>(&*step)) CheckFileName(save->fileName);
        steps.push_back(std::move(*step));
    }
    return steps;
}

// ------------------------------------------------------------------ pixels

constexpr std::size_t kPlane = static_cast<std::size_t>(kPixelCount);

// An image's bytes as Session.m turns them into L(row, col, channel):
// column-major, so each channel's plane is the stored image transposed.

#if defined(__SSE2__)
// Sixteen rows of four columns a step. Four rows' pixels, byte-interleaved,
// give each column's blue, green, red and 0xFF bytes of those rows as four
// 32-bit words; four such groups, word-transposed, give each column's 16
// bytes of one channel, stored at once.
void TransposeChannels(const Pixel* pixels, std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue) {
    constexpr int kRowStep = kImageSide / 4;  // one image row in 128-bit units
    const auto rows4 = [&](int row, int col, __m128i out[4]) {
        const auto* in = reinterpret_cast<const __m128i*>(pixels + row * kImageSide + col);
        const __m128i x0 = _mm_loadu_si128(in), x1 = _mm_loadu_si128(in + kRowStep);
        const __m128i x2 = _mm_loadu_si128(in + 2 * kRowStep), x3 = _mm_loadu_si128(in + 3 * kRowStep);
        const __m128i a = _mm_unpacklo_epi8(x0, x1), b = _mm_unpackhi_epi8(x0, x1);
        const __m128i c = _mm_unpacklo_epi8(x2, x3), d = _mm_unpackhi_epi8(x2, x3);
        out[0] = _mm_unpacklo_epi16(a, c);
        out[1] = _mm_unpackhi_epi16(a, c);
        out[2] = _mm_unpacklo_epi16(b, d);
        out[3] = _mm_unpackhi_epi16(b, d);
    };
    const auto store = [](std::uint8_t* at, __m128i bytes) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), bytes); };
    static_assert(kImageSide % 4 == 0);
    for (int col = 0; col < kImageSide; col += 4) {
        int row = 0;
        for (; row + 16 <= kImageSide; row += 16) {
            __m128i q[4][4];  // q[k][c]: rows row+4k ... row+4k+3 of column col+c
            for (int k = 0; k < 4; ++k) rows4(row + 4 * k, col, q[k]);
            for (int c = 0; c < 4; ++c) {
                const __m128i blueGreen01 = _mm_unpacklo_epi32(q[0][c], q[1][c]);
                const __m128i blueGreen23 = _mm_unpacklo_epi32(q[2][c], q[3][c]);
                const __m128i red01 = _mm_unpackhi_epi32(q[0][c], q[1][c]);
                const __m128i red23 = _mm_unpackhi_epi32(q[2][c], q[3][c]);
                const std::size_t at = static_cast<std::size_t>(col + c) * kImageSide + row;
                store(blue + at, _mm_unpacklo_epi64(blueGreen01, blueGreen23));
                store(green + at, _mm_unpackhi_epi64(blueGreen01, blueGreen23));
                store(red + at, _mm_unpacklo_epi64(red01, red23));
            }
        }
        for (; row < kImageSide; row += 4) {
            __m128i q[4];
            rows4(row, col, q);
            for (int c = 0; c < 4; ++c) {
                std::uint32_t words[4];
                _mm_storeu_si128(reinterpret_cast<__m128i*>(words), q[c]);
                const std::size_t at = static_cast<std::size_t>(col + c) * kImageSide + row;
                std::memcpy(blue + at, &words[0], 4);
                std::memcpy(green + at, &words[1], 4);
                std::memcpy(red + at, &words[2], 4);
            }
        }
    }
}
#else
void TransposeChannels(const Pixel* pixels, std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue) {
    for (int row = 0; row < kImageSide; ++row)
        for (int col = 0; col < kImageSide; ++col) {
            const Pixel p = pixels[row * kImageSide + col];
            const std::size_t at = static_cast<std::size_t>(col) * kImageSide + row;
            red[at] = static_cast<std::uint8_t>(p >> 16);
            green[at] = static_cast<std::uint8_t>(p >> 8);
            blue[at] = static_cast<std::uint8_t>(p);
        }
}
#endif

// A new uint8 column for an image's 270,000 bytes, which Session.m reshapes.
#if defined(HAVE_OCTAVE)
// Octave turns an array a MEX file made with mxCreate* into one of its own
// element by element, which for 270,000 uint8 elements takes about as long
// as painting the image. An array the interpreter made itself is handed back
// as it is, so the column is made there: a copy (typecast makes a new array)
// of a zero column kept for this, filled in place.
mxArray* zeroColumn = nullptr;

void EndZeroColumn() {
    if (zeroColumn) mxDestroyArray(zeroColumn);
    zeroColumn = nullptr;
}

mxArray* NewByteColumn() {
    if (!zeroColumn) {
        mxArray* size[3] = {mxCreateDoubleScalar(3 * kPlane / sizeof(std::uint64_t)), mxCreateDoubleScalar(1),
                            mxCreateString("uint64")};
        mxArray* zeros = nullptr;
        if (mexCallMATLAB(1, &zeros, 3, size, "zeros") != 0 || !zeros) throw std::bad_alloc();
        mexMakeArrayPersistent(zeros);
        zeroColumn = zeros;
    }
    mxArray* arguments[2] = {zeroColumn, mxCreateString("uint8")};
    mxArray* column = nullptr;
    if (mexCallMATLAB(1, &column, 2, arguments, "typecast") != 0 || !column) throw std::bad_alloc();
    return column;
}
#else
void EndZeroColumn() {}

mxArray* NewByteColumn() { return mxCreateUninitNumericMatrix(3 * kPlane, 1, mxUINT8_CLASS, mxREAL); }
#endif

mxArray* ImageBytes(const StimulusImage& image) {
    mxArray* column = NewByteColumn();
    auto* const red = static_cast<std::uint8_t*>(mxGetData(column));
    TransposeChannels(image.data(), red, red + kPlane, red + 2 * kPlane);
    return column;
}

// ---------------------------------------------------------------- sessions

// The saver lives as long as the session that holds its address.
class OctaveSession {
public:
    OctaveSession() { session_.activate(); }
    OctaveSession(const OctaveSession&) = delete;
    OctaveSession& operator=(const OctaveSession&) = delete;
    Session& session() { return session_; }

private:
    BmpFileSaver saver_;
    Session session_{&saver_};
};

// The live sessions by number. While any lives, the MEX file stays locked
// in memory, so that `clear mex` or `clear all` cannot take the table away
// from the objects that hold its numbers. Numbers are given out in order
// from a random start, never twice, so a number tells whether it was given
// out here and its session deleted since, or never given out at all.
class SessionTable {
public:
    std::uint64_t add() {
        auto session = std::make_unique<OctaveSession>();
        const std::uint64_t id = next_++;
        sessions_.emplace(id, std::move(session));
        if (sessions_.size() == 1) mexLock();
        return id;
    }

    Session& find(std::uint64_t id) {
        const auto found = sessions_.find(id);
        if (found != sessions_.end()) return found->second->session();
        throw ArgumentError{id >= first_ && id < next_ ? "this stereopair.Session has been deleted"
                                                       : "this is not a live stereopair.Session"};
    }

    void remove(std::uint64_t id) {
        if (sessions_.erase(id) != 0 && sessions_.empty()) mexUnlock();
    }

    void clear() {
        const bool locked = !sessions_.empty();
        sessions_.clear();
        if (locked) mexUnlock();
    }

    std::size_t size() const { return sessions_.size(); }

private:
    // A random start below 2^62, never 0, so that a table loaded after this
    // one was unloaded (`clear mex` once no session lived) does not take
    // this one's numbers for its own.
    static std::uint64_t FirstNumber() {
        std::uint64_t seed;
        try {
            std::random_device device;
            seed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
        } catch (const std::exception&) {  // no entropy source: the clock will do
            seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        }
        return seed % (std::uint64_t{1} << 62) + 1;
    }

    std::unordered_map<std::uint64_t, std::unique_ptr<OctaveSession>> sessions_;
    const std::uint64_t first_ = FirstNumber();
    std::uint64_t next_ = first_;
};

// Made on first use and ended by the MEX exit hook (Octave's exit, or the
// MEX file cleared), not by a static destructor, which could run before the
// interpreter's last calls into this file at exit.
SessionTable* table = nullptr;

void EndTable() {
    if (table) table->clear();
    delete table;
    table = nullptr;
    EndZeroColumn();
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
            throw ArgumentError{std::string(command) + " takes " + std::string(what) + ", not " +
                                std::to_string(given) + (given == 1 ? " argument" : " arguments")};
    }
};

std::uint64_t SessionNumber(const mxArray* handle) {
    if (!handle || mxGetClassID(handle) != mxUINT64_CLASS || mxGetNumberOfElements(handle) != 1 ||
        mxIsComplex(handle))
        throw ArgumentError{"this is not a live stereopair.Session"};
    return *static_cast<const std::uint64_t*>(mxGetData(handle));
}

mxArray* DoubleScalar(double v) { return mxCreateDoubleScalar(v); }

void Perform(const Call& call, Session& s) {
    const std::string_view c = call.command;
    if (c == "run") {
        call.expect(1, "a cell array of tokens");
        for (const Step& step : TokensArgument(call.argument(0))) s.apply(step);
    } else if (c == "setField") {
        call.expect(2, "a field and its text");
        const Field field = FieldArgument(call.argument(0));
        s.setField(field, Text(call.argument(1), "a field's text"));
    } else if (c == "field") {
        call.expect(1, "a field");
        *call.result = CharRow(s.field(FieldArgument(call.argument(0))));
    } else if (c == "selectType") {
        call.expect(1, "an item number");
        s.selectType(ItemArgument(call.argument(0), kTypeGroup, StimulusTypeFromItem));
    } else if (c == "selectOccluder") {
        call.expect(1, "an item number");
        s.selectOccluder(ItemArgument(call.argument(0), kOccluderGroup, OccluderShapeFromItem));
    } else if (c == "drawJulesz" || c == "drawSparse" || c == "drawOccluder" || c == "drawAll") {
        call.expect(0, "no arguments");
        s.press(c == "drawJulesz"    ? Press::DrawJulesz
                : c == "drawSparse"  ? Press::DrawSparse
                : c == "drawOccluder" ? Press::DrawOccluder
                                      : Press::DrawAll);
    } else if (c == "saveLeft" || c == "saveRight") {
        call.expect(1, "a file name");
        std::string name = Text(call.argument(0), "a file name");
        CheckFileName(name);
        s.save(c == "saveLeft" ? ImageSide::Left : ImageSide::Right, name);
    } else if (c == "left" || c == "right") {
        call.expect(0, "no arguments");
        *call.result = ImageBytes(c == "left" ? s.pair().left : s.pair().right);
    } else if (c == "randomState") {
        call.expect(0, "no arguments");
        *call.result = DoubleScalar(s.randomState());
    } else if (c == "setRandomState") {
        call.expect(1, "a number");
        s.setRandomState(RandomStateArgument(call.argument(0)));
    } else if (c == "describe") {
        call.expect(0, "no arguments");
        *call.result = CharRow("stereopair.Session: type " + std::to_string(ItemNumber(s.stimulusType())) +
                               ", occluder " + std::to_string(ItemNumber(s.occluderShape())) + ", random state " +
                               std::to_string(s.randomState()));
    } else {
        throw ArgumentError{"the gateway has no command " + Quoted(c)};
    }
}

mxArray* ErrorStruct(const char* identifier, std::string_view message) {
    const char* names[] = {"identifier", "message"};
    mxArray* error = mxCreateStructMatrix(1, 1, 2, names);
    mxSetField(error, 0, "identifier", mxCreateString(identifier));
    mxSetField(error, 0, "message", CharRow(message));
    return error;
}

// [err, value] = gateway(command, session, arguments...): err is [] when the
// command did what it was asked, else a struct for error().
void Gateway(int nrhs, const mxArray** prhs, mxArray** error, mxArray** value) {
    try {
        if (nrhs < 1 || !IsCharRow(prhs[0])) throw ArgumentError{"the gateway takes a command first"};
        const std::string command = Text(prhs[0], "a command");
        if (command == "new") {
            *value = mxCreateNumericMatrix(1, 1, mxUINT64_CLASS, mxREAL);
            *static_cast<std::uint64_t*>(mxGetData(*value)) = Table().add();
        } else if (command == "delete") {
            // Deleting twice, or at exit after the table has gone, is no error.
            if (table && nrhs == 2) table->remove(SessionNumber(prhs[1]));
        } else if (command == "liveSessions") {
            *value = DoubleScalar(static_cast<double>(table ? table->size() : 0));
        } else {
            Session& session = Table().find(SessionNumber(nrhs >= 2 ? prhs[1] : nullptr));
            Perform(Call{command, nrhs, prhs, value}, session);
        }
        if (!*value) *value = mxCreateDoubleMatrix(0, 0, mxREAL);
        *error = mxCreateDoubleMatrix(0, 0, mxREAL);
    } catch (const ArgumentError& e) {
        *error = ErrorStruct(kInvalidArgument, e.message);
    } catch (const ActionError& e) {
        // message(), not what(): a quoted field may hold a NUL.
        *error = ErrorStruct(kActionErrorId, ErrorBoxText(e.message()));
    } catch (const std::bad_alloc&) {
        *error = ErrorStruct("stereopair:outOfMemory", "out of memory");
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
