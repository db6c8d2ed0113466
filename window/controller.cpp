/*
 * Turns named control events into calls on the session and reports the outcome through the view. A
 * control's name is looked up in kBindings, and the handler found there runs inside runAction,
 * which turns a thrown error into text, refreshes the images and then shows messages. Start-up
 * takes its own path, with startUp keeping its error until shown is called. A radio group move
 * first changes the shown selection, which the handler then compares with the session's.
 */
#include "window/controller.h"

#include <utility>

#include "session/recorder.h"
#include "window/failure.h"
#include "window/title.h"

namespace stereopair {

Handler HandlerOf(std::string_view control) {
    for (const Binding& row : kBindings)
        if (row.control == control) return row.handler;
    return nullptr;
}

// The session, view and dialogs are held by reference and must outlive the controller; recorder
// may be null. Both shown selections start as the session's own, so a redraw before any move finds
// no difference.
WindowController::WindowController(Session& session, WindowView& view, SaveDialogs& dialogs, Recorder* recorder,
                                   std::string_view programPath)
    : session_(session), view_(view), dialogs_(dialogs), recorder_(recorder), title_(ApplicationTitle(programPath)),
      shownType_(session.stimulusType()), shownOccluder_(session.occluderShape()) {}

bool WindowController::startUp() {
    bool painted = false;
    std::string failure = FailureOf([&] { painted = session_.activate(); });
    if (!failure.empty()) startUpError_ = std::move(failure);
    return painted;
}

void WindowController::shown() {
    // The exchange empties startUpError_ before the box opens, so a second call shows nothing,
    // even while the first box is open.
    if (startUpError_) view_.showError(*std::exchange(startUpError_, std::nullopt));
}

bool WindowController::clicked(std::string_view control, Sender sender) {
    const Handler handler = HandlerOf(control);
    if (!handler) return false;
    runAction(handler, sender);
    return true;
}

void WindowController::selectionMoved(std::string_view group, int item, Sender sender) {
    if (group == "RadioGroup1") {
        shownType_ = static_cast<StimulusType>(item);
    } else if (group == "RadioGroup2") {
        shownOccluder_ = static_cast<OccluderShape>(item);
    } else {
        // An unknown group must stop here: HandlerOf may give null for it, and runAction calls its
        // handler unchecked.
        return;
    }
    runAction(HandlerOf(group), sender);
}

void WindowController::fieldChanged(Field field, std::string text) { session_.setField(field, std::move(text)); }

void WindowController::runAction(Handler handler, Sender sender) {
    const std::string failure = FailureOf([&] { (this->*handler)(sender); });
    // Reached after a failed action too, since FailureOf returns the error as text.
    view_.showImages();
    if (recorder_) {
        if (const auto reason = recorder_->takeStopReason()) view_.showError("記録を停止しました: " + *reason);
    }
    if (!failure.empty()) view_.showError(failure);
}

void WindowController::drawJulesz(Sender) { session_.press(Press::DrawJulesz); }
void WindowController::Button1Click(Sender) { session_.press(Press::DrawSparse); }
void WindowController::Button2Click(Sender) { session_.press(Press::DrawOccluder); }
void WindowController::Button4Click(Sender sender) { drawJulesz(sender); }

// Redraw by type: the stereogram of the type selected in "type", never the
// occluder. A selection the person has just moved goes to the session with
// it, which redraws (and records the move, so a replay moves it too).
void WindowController::RadioGroup1Click(Sender) {
    // One call passes on at most one selection, the type before the occluder; DrawAll is pressed
    // only when both already match the session.
    if (shownType_ != session_.stimulusType()) {
        session_.selectType(shownType_);
    } else if (shownOccluder_ != session_.occluderShape()) {
        session_.selectOccluder(shownOccluder_);
    } else {
        session_.press(Press::DrawAll);
    }
}
void WindowController::RadioGroup2Click(Sender sender) { RadioGroup1Click(sender); }

// The name comes from the save menu's memory or its dialog; the session
// writes the image, so a recorded session records the save.
void WindowController::save(ImageSide side, bool askFirst) {
    // Without a name, as after a cancelled dialog, nothing is written and no error is raised.
    const auto name = askFirst ? saveNames_.saveAs(side, dialogs_) : saveNames_.save(side, dialogs_);
    if (name) session_.save(side, *name);
}

void WindowController::save1Click(Sender) { save(ImageSide::Left, false); }
void WindowController::saveas1Click(Sender) { save(ImageSide::Left, true); }
void WindowController::save2Click(Sender) { save(ImageSide::Right, false); }
void WindowController::saveas2Click(Sender) { save(ImageSide::Right, true); }

}  // namespace stereopair
