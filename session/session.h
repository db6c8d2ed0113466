#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>

#include "stimulus/errors.h"
#include "stimulus/fields.h"
#include "stimulus/image.h"
#include "stimulus/options.h"
#include "stimulus/painters.h"
#include "stimulus/random.h"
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
using Step = std::variant<SetField, SelectType, SelectOccluder, Press, SaveImage, SetRandomState, SetOption>;

// Writes one image to a file under the name given.
class ImageSaver {
public:
    virtual ~ImageSaver() = default;
    virtual void save(const StimulusImage& image, const std::string& fileName) = 0;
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

    SessionState state_;
    PainterScratch scratch_;
    ImageSaver* saver_;
    SessionObserver* observer_ = nullptr;
};

}  // namespace stereopair
