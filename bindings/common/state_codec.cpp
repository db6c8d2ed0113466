/*
 * Turns a SessionState into one flat run of bytes and back. EncodeState pushes the values through
 * a Writer in a fixed order, and DecodeState pulls them through a Reader in that same order, so a
 * change to one side needs its match on the other. The Reader keeps one position that its reads
 * move on, and refuses when a read would pass the end. DecodeState fills a local state and returns
 * it only after the last check, so a refusal hands back nothing half read.
 */
#include "state_codec.h"

#include <algorithm>
#include <array>
#include <string>

#include "arguments.h"
#include "pixels.h"
#include "rds_values.h"
#include "refusals.h"

namespace stereopair::bindings {

namespace {

// "stereopair state", then the format as a 32-bit word, then the entries in
// the order of Python's dict: the fields in table order, the selections,
// the random state, whether the start-up pair is painted, every option as
// its name and its value as a token writes them, and each image's painting
// state with its RGB bytes; then, only for a state that has any (HasRdsState),
// the tag "rds-", the rds-… options as names and texts, whether draw-rds painted the pair,
// and if so the options it painted it with. Numbers are little-endian; texts
// and byte runs carry their length first. A state written before the
// painter existed ends after the images and reads as one without it.
constexpr std::string_view kMagic = "stereopair state";
// Goes out raw, without the length a text carries: Reader::take matches it by its own size.
constexpr std::string_view kRdsTag = "rds-";

class Writer {
public:
    void bytes(std::span<const std::uint8_t> run) { out_.insert(out_.end(), run.begin(), run.end()); }
    void word(std::uint32_t value) {
        // Shifting, rather than copying memory, fixes the byte order on every host: 0x01020304
        // goes out as 04 03 02 01.
        for (int shift = 0; shift < 32; shift += 8) out_.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    void byte(std::uint8_t value) { out_.push_back(value); }
    void text(std::string_view text) {
        word(static_cast<std::uint32_t>(text.size()));
        bytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    }
    // Moves the buffer out, so this is the last call on a Writer.
    std::vector<std::uint8_t> take() { return std::move(out_); }

private:
    std::vector<std::uint8_t> out_;
};

// Holds views of the input and the class name, not copies, so both must outlive it. at_ never
// passes in_.size(), which the subtractions below rely on.
class Reader {
public:
    Reader(std::span<const std::uint8_t> in, std::string_view className) : in_(in), className_(className) {}

    [[noreturn]] void refuse(std::string_view why) const {
        Refuse(Refusal::StateUnreadable, {.what = className_, .value = why});
    }
    std::span<const std::uint8_t> bytes(std::size_t count) {
        // Compares with what is left, because at_ + count could wrap for a huge count. At position
        // 8 of 10 bytes, a word asks for 4 with 2 left and is refused.
        if (in_.size() - at_ < count) refuse("it ends early");
        const auto run = in_.subspan(at_, count);
        at_ += count;
        return run;
    }
    std::uint32_t word() {
        std::uint32_t value = 0;
        const auto run = bytes(4);
        // Each byte is widened to unsigned 32 bits first; as a promoted int, a high byte shifted
        // by 24 could run into the sign bit.
        for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(run[i]) << (8 * i);
        return value;
    }
    std::uint8_t byte() { return bytes(1)[0]; }
    bool flag(std::string_view what) {
        const std::uint8_t value = byte();
        if (value > 1) refuse(std::string(what) + " is neither 0 nor 1");
        return value == 1;
    }
    std::string text() {
        // A length beyond the remaining bytes is refused before the string is built, so a damaged
        // length cannot cause a huge allocation.
        const auto run = bytes(word());
        return {reinterpret_cast<const char*>(run.data()), run.size()};
    }
    // Whether `tag` comes next; taken if so.
    bool take(std::string_view tag) {
        // The length test comes first so that the comparison stays inside the input. On a mismatch
        // at_ stays put, and the same bytes can still be read or reported as left over.
        if (in_.size() - at_ < tag.size() ||
            !std::equal(tag.begin(), tag.end(), reinterpret_cast<const char*>(in_.data() + at_)))
            return false;
        at_ += tag.size();
        return true;
    }
    void end() const {
        if (at_ != in_.size()) refuse("more bytes follow its end");
    }
    std::string_view className() const { return className_; }

private:
    std::span<const std::uint8_t> in_;
    std::size_t at_ = 0;
    std::string_view className_;
};

// The decimal text goes into the caller's string, which outlives this call and so is still there
// when the item is checked.
GivenNumber Whole(std::int64_t value, std::string& shown) {
    shown = std::to_string(value);
    return {value, shown};
}

void WriteImage(Writer& out, const StimulusImage& image) {
    const auto painting = image.paintingState();
    out.byte(painting.created ? 1 : 0);
    // Every style but None becomes 1 and is read back as Solid, so a third style would need more
    // than this flag.
    out.byte(painting.penStyle == PenStyle::None ? 0 : 1);
    out.word(painting.penColor);
    out.word(painting.fillColor);
    std::vector<std::uint8_t> rgb(RgbBytes(image));
    CopyRgb(image.data(), image.pixelCount(), rgb.data());
    out.word(static_cast<std::uint32_t>(rgb.size()));
    out.bytes(rgb);
}

// The image must already have its final size, since TakeRgb checks the byte count against it.
void ReadImage(Reader& in, StimulusImage& image, std::string_view where) {
    StimulusImage::PaintingState painting;
    painting.created = in.flag("created");
    painting.penStyle = in.flag("pen") ? PenStyle::Solid : PenStyle::None;
    painting.penColor = in.word();
    painting.fillColor = in.word();
    TakeRgb(image, in.bytes(in.word()), where);
    image.setPaintingState(painting);
}

void WriteRds(Writer& out, const RdsParams& params) {
    const auto entries = RdsEntries(params);
    out.word(static_cast<std::uint32_t>(entries.size()));
    for (const auto& [name, text] : entries) {
        out.text(name);
        out.text(text);
    }
}

RdsParams ReadRds(Reader& in) {
    std::vector<std::pair<std::string, std::string>> entries;
    const std::uint32_t count = in.word();
    // Nothing is reserved from the count, so one that is too large just runs into the Reader's
    // refusal at the first missing entry.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string name = in.text();
        for (const auto& [seen, text] : entries)
            if (seen == name) in.refuse("the option " + name + " comes twice");
        entries.emplace_back(std::move(name), in.text());
    }
    return RdsFromEntries(entries, std::string("a ") + std::string(in.className()) + " state");
}

}  // namespace

std::string_view PenStyleName(PenStyle style) { return style == PenStyle::None ? "none" : "solid"; }

std::optional<PenStyle> PenStyleFromName(std::string_view name) {
    if (name == "solid") return PenStyle::Solid;
    if (name == "none") return PenStyle::None;
    return std::nullopt;
}

std::size_t RgbBytes(const StimulusImage& image) { return 3 * image.pixelCount(); }

void TakeRgb(StimulusImage& image, std::span<const std::uint8_t> rgb, std::string_view where) {
    // PixelsFromRgb is given a pixel count but no byte count, so this check keeps it within rgb.
    // Four pixels need exactly 12 bytes; 11 or 13 are refused.
    if (rgb.size() != RgbBytes(image))
        Refuse(Refusal::StateImageBytes,
               {.what = where, .expected = std::to_string(RgbBytes(image)), .actual = std::to_string(rgb.size())});
    PixelsFromRgb(rgb.data(), image.pixelCount(), image.data());
}

std::vector<std::uint8_t> EncodeState(const SessionState& state) {
    Writer out;
    out.bytes({reinterpret_cast<const std::uint8_t*>(kMagic.data()), kMagic.size()});
    out.word(kStateFormat);
    out.word(kFieldCount);
    // Names go out with the texts, so DecodeState places each field by name and accepts them in
    // any order.
    for (const FieldRow& row : kFieldTable) {
        out.text(row.name);
        out.text(state.fields[FieldIndex(row.field)]);
    }
    out.byte(static_cast<std::uint8_t>(ItemNumber(state.stimulusType)));
    out.byte(static_cast<std::uint8_t>(ItemNumber(state.occluderShape)));
    out.word(state.random.value);
    out.byte(state.activated ? 1 : 0);
    out.word(kOptionCount);
    for (const OptionRow& row : kOptionTable) {
        out.text(row.name);
        out.text(FormatOptionValue(row.option, state.options.value(row.option)));
    }
    WriteImage(out, state.pair.left);
    WriteImage(out, state.pair.right);
    if (HasRdsState(state)) {
        out.bytes({reinterpret_cast<const std::uint8_t*>(kRdsTag.data()), kRdsTag.size()});
        WriteRds(out, state.rds);
        out.byte(state.rdsPainted ? 1 : 0);
        // The options that painted the pair are kept apart from the current ones in state.rds,
        // which may have been set since.
        if (state.rdsPainted) WriteRds(out, *state.rdsPainted);
    }
    return out.take();
}

SessionState DecodeState(std::span<const std::uint8_t> bytes, std::string_view className) {
    Reader in(bytes, className);
    // Input shorter than the 16 bytes of the magic is refused here as ending early, before the
    // comparison.
    const auto magic = in.bytes(kMagic.size());
    if (!std::equal(magic.begin(), magic.end(), kMagic.begin())) in.refuse("it does not start as one");
    // Checked before anything further is read, as another format may lay out the rest differently.
    if (const std::uint32_t format = in.word(); format != kStateFormat)
        Refuse(Refusal::StateFormat, {.what = std::string("a ") + std::string(className) + " state",
                                      .expected = std::to_string(kStateFormat),
                                      .value = std::to_string(format)});
    SessionState state;
    std::array<bool, kFieldCount> given{};
    // The count itself needs no check against kFieldCount: a repeated field is refused inside the
    // loop and a missing one right after it.
    const std::uint32_t fields = in.word();
    for (std::uint32_t i = 0; i < fields; ++i) {
        const std::string name = in.text();
        const Field field = FieldByName(name, "'" + name + "'");
        if (given[FieldIndex(field)]) in.refuse("the field " + name + " comes twice");
        given[FieldIndex(field)] = true;
        state.fields[FieldIndex(field)] = in.text();
    }
    for (const FieldRow& row : kFieldTable)
        if (!given[FieldIndex(row.field)]) in.refuse("the field " + std::string(row.name) + " is missing");
    std::string shown;
    state.stimulusType = TypeItem(Whole(in.byte(), shown));
    state.occluderShape = OccluderItem(Whole(in.byte(), shown));
    state.random.value = in.word();
    state.activated = in.flag("activated");
    // Unlike the fields, an option that is not listed keeps the value a new SessionState gives it.
    const std::uint32_t options = in.word();
    for (std::uint32_t i = 0; i < options; ++i) {
        const std::string name = in.text();
        const Option option = OptionByName(name, "'" + name + "'");
        const std::string value = in.text();
        state.options.set(option, OptionValueFromText(option, value, "'" + value + "'"));
    }
    // Has to follow the options, which supply imageSize, and precede ReadImage. With a size of
    // 300, each image then expects 300 x 300 x 3 = 270000 bytes.
    for (StimulusImage* image : {&state.pair.left, &state.pair.right}) *image = StimulusImage(state.options.imageSize);
    ReadImage(in, state.pair.left, "the left image");
    ReadImage(in, state.pair.right, "the right image");
    if (in.take(kRdsTag)) {
        state.rds = ReadRds(in);
        // The maps are remade from these when first read.
        if (in.flag("rds-painted")) {
            state.rdsPainted = ReadRds(in);
            try {
                // Options can be well formed yet not fit this image size, so the painted ones are
                // checked against it. The catch turns that refusal into one about the state,
                // naming the class.
                CheckRds(*state.rdsPainted, state.options.imageSize);
            } catch (const RdsRefusal& refusal) {
                in.refuse("draw-rds could not have painted its images: " + refusal.message());
            }
        }
    }
    // Has to stay last: without the tag, any leftover bytes were skipped by take and are refused
    // only here.
    in.end();
    return state;
}

}  // namespace stereopair::bindings
