/*
 * Carries out the events of a session and chooses the painter each one needs. apply sends a step
 * to the method for its kind. Selections, presses, saves and random state changes are announced to
 * the observer before they take effect, while setting a field is silent. The painters read the
 * field texts through the session itself, and the stereogram painters advance one shared random
 * state, so the order of actions affects what is painted.
 */
#include "session.h"

#include <stdexcept>

namespace stereopair {

namespace {

void CheckItem(int item, int items, const char* group) {
    if (item < 0 || item >= items)
        throw std::invalid_argument("item " + std::to_string(item) + " of \"" + group + "\" is not 0 to " +
                                    std::to_string(items - 1));
}

}  // namespace

Session::Session(ImageSaver* saver) : saver_(saver) {
    for (std::size_t i = 0; i < fields_.size(); ++i) fields_[i] = kDefaultFieldTexts[i];
}

bool Session::activate() {
    if (activated_) return false;
    // Set before painting, so an activation that throws still counts as the first and is not
    // repeated.
    activated_ = true;
    drawJulesz(*this, pair_, random_, scratch_);
    return true;
}

void Session::apply(const Step& step) {
    std::visit(
        [this](const auto& s) {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, SetField>) setField(s.field, s.text);
            else if constexpr (std::is_same_v<T, SelectType>) selectType(s.item);
            else if constexpr (std::is_same_v<T, SelectOccluder>) selectOccluder(s.item);
            else if constexpr (std::is_same_v<T, Press>) press(s);
            else if constexpr (std::is_same_v<T, SaveImage>) save(s.side, s.fileName);
            else setRandomState(s.value);
        },
        step);
}

void Session::setField(Field field, std::string text) { fields_[FieldIndex(field)] = std::move(text); }

void Session::selectType(int item) { moveSelection(stimulusType_, item, kTypeItems, "type", SelectType{item}); }

// The occluder's group redraws the stereogram too, never the occluder.
void Session::selectOccluder(int item) {
    moveSelection(occluderShape_, item, kOccluderItems, "occluder", SelectOccluder{item});
}

void Session::moveSelection(int& selected, int item, int items, const char* group, const Step& action) {
    CheckItem(item, items, group);
    if (item == selected) return;
    // The observer is told while the old item is still selected. The new item must then be stored
    // before the redraw, which reads it; if painting throws, the selection stays moved.
    notify(action);
    selected = item;
    redrawByType();
}

void Session::press(Press button) {
    notify(button);
    switch (button) {
    case Press::DrawJulesz: drawJulesz(*this, pair_, random_, scratch_); break;
    case Press::DrawSparse: drawSparse(*this, stimulusType_, pair_, random_, scratch_); break;
    case Press::DrawOccluder: drawOccluder(*this, occluderShape_, pair_); break;
    case Press::DrawAll: redrawByType(); break;
    }
}

void Session::save(ImageSide side, const std::string& fileName) {
    // Checked before notify, so a save that cannot start is not announced.
    if (!saver_) throw std::logic_error("this session has nothing to save images with");
    notify(SaveImage{side, fileName});
    saver_->save(pair_[side], fileName);
}

void Session::setRandomState(std::uint32_t value) {
    notify(SetRandomState{value});
    random_.value = value;
}

void Session::notify(const Step& action) {
    if (observer_) observer_->beforeAction(*this, action);
}

void Session::redrawByType() {
    // Item 2 takes the dense painter; items 0 and 1 share the sparse one, which tells them apart
    // by the type passed in.
    if (stimulusType_ == 2)
        drawJulesz(*this, pair_, random_, scratch_);
    else
        drawSparse(*this, stimulusType_, pair_, random_, scratch_);
}

}  // namespace stereopair
