#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "session/session.h"
#include "window/save_names.h"

namespace stereopair {

class Recorder;

// What the window's toolkit does for the controller.
class WindowView {
public:
    virtual ~WindowView() = default;
    // Shows both images as they now are, before the next event is taken.
    virtual void showImages() = 0;
    // The error box for one message (the box adds the closing "." rule), shown
    // until the person closes it.
    virtual void showError(std::string_view message) = 0;
};

class WindowController;

// The control that raised an event, as the toolkit knows it; no handler looks at it.
using Sender = const void*;
using Handler = void (WindowController::*)(Sender);

// The window without its toolkit: what each control's event does, how a
// failure is shown, the save menu's names and the application's title. The
// views (Qt's and Win32's TForm1) draw the controls and forward their events
// here. Each event is one handler, run to completion; an error ends the
// handler where it arises and is shown in the error box, and whatever was
// painted before it stays.
class WindowController {
public:
    // `programPath`: the program's file, for the title. `recorder`: the
    // session's recorder, if it is recorded.
    WindowController(Session& session, WindowView& view, SaveDialogs& dialogs, Recorder* recorder,
                     std::string_view programPath);

    // Paints the start-up pair as the window is built, so its first frame
    // holds it; an error in it waits for shown(). Whether it painted.
    bool startUp();
    // The window is on screen: the start-up error, if any, is shown now, once.
    void shown();

    // A push button clicked or a menu item chosen. False if nothing is bound to it.
    bool clicked(std::string_view control, Sender sender);
    // The person moved a radio group's selection ("RadioGroup1": "type",
    // "RadioGroup2": "occluder") to `item`; the view shows it there already.
    void selectionMoved(std::string_view group, int item, Sender sender);
    // A field's text changed: the next action reads it.
    void fieldChanged(Field field, std::string text);

    // The handlers.
    void drawJulesz(Sender);
    void Button1Click(Sender);
    void Button2Click(Sender);
    void Button4Click(Sender);
    // Redraw by type, both the same.
    void RadioGroup1Click(Sender);
    void RadioGroup2Click(Sender);
    void save1Click(Sender);
    void saveas1Click(Sender);
    void save2Click(Sender);
    void saveas2Click(Sender);

    const Session& session() const { return session_; }
    const SaveNames& saveNames() const { return saveNames_; }
    const std::string& title() const { return title_; }
    // The items the radio groups show as selected.
    StimulusType shownType() const { return shownType_; }
    OccluderShape shownOccluder() const { return shownOccluder_; }

private:
    // What the window does with an event: run the handler, show the images
    // as they now are, then a stopped record's reason and the handler's error.
    void runAction(Handler handler, Sender sender);
    void save(ImageSide side, bool askFirst);

    Session& session_;
    WindowView& view_;
    SaveDialogs& dialogs_;
    Recorder* recorder_;
    SaveNames saveNames_;
    std::string title_;
    StimulusType shownType_;
    OccluderShape shownOccluder_;
    std::optional<std::string> startUpError_;  // until the window shows it
};

// Which handler each control's event runs: a push button's click, a radio
// group's click (its selection moved) and a menu item's choice. The close
// button is in no row: it closes the window itself.
struct Binding {
    std::string_view control;
    Handler handler;
};
inline constexpr Binding kBindings[] = {
    {"Button1", &WindowController::Button1Click},
    {"Button2", &WindowController::Button2Click},
    {"Button3", &WindowController::RadioGroup1Click},
    {"Button4", &WindowController::Button4Click},
    {"Button5", &WindowController::RadioGroup1Click},
    {"RadioGroup1", &WindowController::RadioGroup1Click},
    {"RadioGroup2", &WindowController::RadioGroup2Click},
    {"save1", &WindowController::save1Click},
    {"saveas1", &WindowController::saveas1Click},
    {"save2", &WindowController::save2Click},
    {"saveas2", &WindowController::saveas2Click},
};

// The handler bound to a control, or null.
Handler HandlerOf(std::string_view control);

}  // namespace stereopair
