#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>

#include "fields.h"
#include "image.h"
#include "painters.h"
#include "random.h"

namespace stereopair {

// Items of the "type" group: "phantom (sparse)", "capture (sparse)", "capture (Julesz)".
inline constexpr int kTypeItems = 3;
// Items of the "occluder" group: "rectangle", "diamond".
inline constexpr int kOccluderItems = 2;
inline constexpr int kDefaultStimulusType = 2;   // "capture (Julesz)"
inline constexpr int kDefaultOccluderShape = 0;  // "rectangle"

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
    int item;
    bool operator==(const SelectType&) const = default;
};
struct SelectOccluder {
    int item;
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
using Step = std::variant<SetField, SelectType, SelectOccluder, Press, SaveImage, SetRandomState>;

// Writes one image to a file under the name given.
class ImageSaver {
public:
    virtual ~ImageSaver() = default;
    virtual void save(const StimulusImage& image, const std::string& fileName) = 0;
};

class Session;

// Told of every action just before it runs: a press, a selection that moves,
// a save, a change of the random state. Setting a field is not an action;
// the next action reads the fields as they then are.
class SessionObserver {
public:
    virtual ~SessionObserver() = default;
    virtual void beforeAction(const Session& session, const Step& action) = 0;
};

// The state a person works on and the rules of what each event does: the
// fourteen field texts, the two selections, the pair, the random state.
// The window shows it and forwards input to it; scripts and tests drive it
// directly. An action that fails throws ActionError and keeps whatever it
// painted and drew before the failure; the session stays usable.
class Session : private FieldSource {
public:
    // Fields at their defaults, the default selections, random state 0,
    // nothing painted yet. Saving needs `saver`.
    explicit Session(ImageSaver* saver = nullptr);

    // The first activation paints the start-up pair (the dense pair from the
    // fields as they are); any later one does nothing. Returns whether it painted.
    bool activate();

    void apply(const Step& step);
    void setField(Field field, std::string text);
    // Moving the selection redraws the stereogram of the selected type;
    // selecting the item already selected does nothing. Items outside the
    // group throw std::invalid_argument.
    void selectType(int item);
    void selectOccluder(int item);
    void press(Press button);
    void save(ImageSide side, const std::string& fileName);
    void setRandomState(std::uint32_t value);

    const std::string& field(Field field) const { return fields_[FieldIndex(field)]; }
    int stimulusType() const { return stimulusType_; }
    int occluderShape() const { return occluderShape_; }
    std::uint32_t randomState() const { return random_.value; }
    const StimulusPair& pair() const { return pair_; }
    bool activated() const { return activated_; }

    // At most one observer; null for none.
    void setObserver(SessionObserver* observer) { observer_ = observer; }

private:
    std::string fieldText(Field field) const override { return fields_[FieldIndex(field)]; }
    void notify(const Step& action);
    void moveSelection(int& selected, int item, int items, const char* group, const Step& action);
    void redrawByType();

    std::array<std::string, kFieldCount> fields_;
    int stimulusType_ = kDefaultStimulusType;
    int occluderShape_ = kDefaultOccluderShape;
    StimulusPair pair_;
    RandomState random_;
    PainterScratch scratch_;
    bool activated_ = false;
    ImageSaver* saver_;
    SessionObserver* observer_ = nullptr;
};

}  // namespace stereopair
