#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "stimulus/errors.h"
#include "stimulus/fields.h"
#include "stimulus/image.h"
#include "stimulus/options.h"
#include "stimulus/painters.h"
#include "stimulus/random.h"
#include "stimulus/rds.h"
#include "stimulus/rds_options.h"
#include "stimulus/selections.h"

namespace stereopair {

// What the buttons do. "draw sparse" draws whatever type is selected, while
// both "draw all" buttons redraw the stereogram of the selected type.
enum class Press { DrawJulesz, DrawSparse, DrawOccluder, DrawAll };

// One thing a person does in a session: what the window forwards, and what
// a script line says.
struct SetField {
    Field field;
    std::string text;
    bool operator==(const SetField&) const = default;
};
struct SelectType {
    StimulusType item;
    bool operator==(const SelectType&) const = default;
};
struct SelectOccluder {
    OccluderShape item;
    bool operator==(const SelectOccluder&) const = default;
};
struct SaveImage {
    ImageSide side;
    std::string fileName;  // used exactly as given
    bool operator==(const SaveImage&) const = default;
};
struct SetRandomState {
    std::uint32_t value;
    bool operator==(const SetRandomState&) const = default;
};
struct SetOption {
    Option option;
    OptionValue value;
    bool operator==(const SetOption&) const = default;
};
// Paints the research random-dot pair from the rds-… options (docs/rds.md).
struct DrawRds {
    bool operator==(const DrawRds&) const = default;
};
// An rds-… option set to a value, kept as the text FormatRdsOption gives
// for it, so that a step made from "0.50" and one made from 0.5 are equal
// and a record writes what replays to the same value.
struct SetRdsValue {
    RdsOption option;
    std::string text;
    bool operator==(const SetRdsValue&) const = default;
};
// One of the four maps the last draw-rds kept, for one eye.
enum class RdsMap { Luminance, Disparity };
struct SaveRdsMap {
    RdsMap map;
    ImageSide side;
    std::string fileName;  // used exactly as given
    bool operator==(const SaveRdsMap&) const = default;
};
using Step = std::variant<SetField, SelectType, SelectOccluder, Press, SaveImage, SetRandomState, SetOption, DrawRds,
                          SetRdsValue, SaveRdsMap>;

// Writes one image to a file under the name given.
class ImageSaver {
public:
    virtual ~ImageSaver() = default;
    virtual void save(const StimulusImage& image, const std::string& fileName) = 0;
    // Writes one of draw-rds's maps, `side` x `side` floats, rows from the
    // top, NaN where an eye sees no point of that surface. A saver that
    // writes images only fails the action (ActionError, kind cannot-create).
    virtual void saveMap(std::span<const float> values, int side, const std::string& fileName);
};

// Reading draw-rds's outputs when the images are not what draw-rds painted
// (nothing yet, another painter since, a new image size, a restored state
// whose images are another painter's): kind not-painted,
// "the images were not painted by draw-rds".
class RdsNotPaintedError : public ActionError {
public:
    RdsNotPaintedError();
};

class Session;

// Told of every action just before it runs: a press, a selection that moves,
// a save, a change of the random state, an option that changes. Setting a field is not an action;
// the next action reads the fields as they then are. Told too of an action
// that failed, once it has.
class SessionObserver {
public:
    virtual ~SessionObserver() = default;
    virtual void beforeAction(const Session& session, const Step& action) = 0;
    virtual void actionFailed(const Session&, const Step&, const ActionError&) {}
    // An action ended by what is not its own error (memory ran out while it
    // painted, say); `why` is "out of memory" or the exception's text.
    virtual void actionAborted(const Session&, const Step&, std::string_view why) { (void)why; }
};

// Everything a session holds for the person: what a copy, a snapshot or a
// stored trial carries over.
struct SessionState {
    std::array<std::string, kFieldCount> fields = DefaultFieldTexts();
    StimulusType stimulusType = kDefaultStimulusType;
    OccluderShape occluderShape = kDefaultOccluderShape;
    StimulusPair pair;
    RandomState random;
    bool activated = false;  // the start-up pair is painted
    Options options;         // the pair is options.imageSize square
    RdsParams rds;           // the rds-… options
    // The options the pair was painted with when draw-rds painted it, and
    // nothing once anything else has painted or replaced it. The maps are a
    // pure function of these, so a state only needs this to have them:
    // `rdsTruth` holds them once made and is shared, never changed, by the
    // copies; a state without it (one rebuilt from its parts) has them
    // remade when first read.
    std::optional<RdsParams> rdsPainted;
    std::shared_ptr<const RdsTruth> rdsTruth;
};

// The state a person works on and the rules of what each event does: the
// fourteen field texts, the two selections, the pair, the random state, and
// the options, which the window leaves at their defaults.
// The window shows it and forwards input to it; scripts and tests drive it
// directly. An action that fails throws ActionError and keeps whatever it
// painted and drew before the failure; the session stays usable.
class Session : private FieldSource {
public:
    // Fields at their defaults, the default selections, random state 0,
    // nothing painted yet. Saving needs `saver`.
    explicit Session(ImageSaver* saver = nullptr);
    explicit Session(SessionState state, ImageSaver* saver = nullptr);
    // A copy is a session of its own: the same state, but nobody observes it
    // and it saves nothing unless given a saver, so that trying something on
    // a copy never reaches the original's record or files.
    Session(const Session& other, ImageSaver* saver = nullptr);
    Session& operator=(const Session&) = delete;

    // Takes that state, as a stored trial is taken up again; the observer and
    // the saver stay, and the observer hears nothing of it. A copy that fails
    // (no memory for the images) leaves the session as it was.
    void restore(const SessionState& state);
    void restore(SessionState&& state) noexcept { state_ = std::move(state); }

    // The first activation paints the start-up pair (the dense pair from the
    // fields as they are); any later one does nothing. Returns whether it painted.
    bool activate();

    void apply(const Step& step);
    void setField(Field field, std::string text);
    // Moving the selection redraws the stereogram of the selected type;
    // selecting the item already selected does nothing. Items outside the
    // group throw std::invalid_argument.
    void selectType(StimulusType item);
    void selectOccluder(OccluderShape item);
    // The selection alone, as a script sets it before it draws: nothing is
    // painted, no random number drawn, and (as for a field) the observer is
    // not told. Items outside the group throw std::invalid_argument.
    void setStimulusType(StimulusType item);
    void setOccluderShape(OccluderShape item);
    void press(Press button);
    void save(ImageSide side, const std::string& fileName);
    void setRandomState(std::uint32_t value);
    // Setting an option to the value it has does nothing. A new image size
    // makes both images new and white at that size; fields, selections and
    // the random state stay. Values not allowed throw std::invalid_argument;
    // a size there is no memory for throws std::bad_alloc and changes nothing.
    void setOption(Option option, OptionValue value);

    // The rds-… options, as every front end sets them: from text (decimal
    // text or a name, as a token gives it), from a number (named values
    // refused; a whole-number option takes whole numbers only), or from a
    // whole number of 64 bits (a seed above 2^53, which a double cannot
    // hold). Each is then the step SetRdsValue{option, canonical text}, so
    // the observer and a record see one form whatever the call. A value not
    // allowed throws std::invalid_argument with the reason
    // ("rds-density is a number over 0 up to 1, not '2'") and changes nothing;
    // setting the value an option has does nothing. Nothing is painted.
    void setRdsOption(RdsOption option, std::string_view text);
    void setRdsOptionNumber(RdsOption option, double value);
    void setRdsOptionWhole(RdsOption option, std::uint64_t value);
    // The value as text, as setRdsOption takes it back: "lattice", "0.05".
    std::string rdsOptionText(RdsOption option) const { return FormatRdsOption(state_.rds, option); }
    const RdsParams& rdsParams() const { return state_.rds; }

    // Paints both images from the rds-… options alone: no field is read, no
    // random number drawn, the selections stay. A value that cannot make a
    // proper pair (docs/rds.md, Refusals) throws RdsRefusal, an ActionError of
    // kind out-of-range whose fieldName() is the option's name, whatever
    // `checks` says, and nothing changes; so does a failing allocation.
    void drawRds();
    // The luminance and disparity maps of the pair draw-rds painted, while
    // the images are still that pair; else throws RdsNotPaintedError. Any
    // other painter's action ends that, unless it fails before it has
    // changed a pixel (a field that is not a number), as does a new image
    // size; options, fields, saves and the random state do not. Copies
    // and restored states keep them with their images. Remaking them for a
    // state that did not carry them may throw std::bad_alloc.
    std::shared_ptr<const RdsTruth> rdsTruth();
    bool rdsPainted() const { return state_.rdsPainted.has_value(); }
    // Writes one map through the saver (ImageSaver::saveMap), as an action.
    void saveRdsMap(RdsMap map, ImageSide side, const std::string& fileName);

    const std::string& field(Field field) const { return state_.fields[FieldIndex(field)]; }
    StimulusType stimulusType() const { return state_.stimulusType; }
    OccluderShape occluderShape() const { return state_.occluderShape; }
    std::uint32_t randomState() const { return state_.random.value; }
    const StimulusPair& pair() const { return state_.pair; }
    bool activated() const { return state_.activated; }
    const Options& options() const { return state_.options; }
    const SessionState& state() const { return state_; }

    // At most one observer; null for none.
    void setObserver(SessionObserver* observer) { observer_ = observer; }

private:
    std::string fieldText(Field field) const override { return state_.fields[FieldIndex(field)]; }
    // Tells the observer of the action, runs it, and tells of its failure.
    template <typename Body>
    void act(const Step& action, Body&& body);
    void redrawByType();
    // Runs another painter over the pair, ending draw-rds's maps unless it
    // fails with the images as they were.
    template <typename Paint>
    void paintOver(Paint&& paint);
    // Before any painter but draw-rds touches the pair.
    void forgetRds() noexcept;
    void setRdsStep(SetRdsValue step);

    SessionState state_;
    PainterScratch scratch_;
    ImageSaver* saver_;
    SessionObserver* observer_ = nullptr;
};

}  // namespace stereopair
