#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/save_names.h"
#include "session/session.h"

namespace stereopair {
class Recorder;
}

// The main window on Windows: the form's native controls, showing a session
// and forwarding the person's input to it, as the Qt window does. Each user
// action is one handler, run to completion; an error ends the handler where
// it arises and is shown in the error box, and whatever was painted before
// it stays.
class TForm1 {
public:
    // `startUpError`: the message of the error that ended the start-up
    // pair, shown once the window shows; empty if none.
    TForm1(stereopair::Session& session, stereopair::Recorder* recorder, std::string startUpError);
    ~TForm1();
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // Builds the window and shows it. False if the system could not.
    bool show(HINSTANCE instance, int showCommand);

    // The keys the window handles itself before the controls see them: Tab
    // and Shift+Tab through the focus order, Return and Enter pressing the
    // focused push button (and nothing in a field), the arrows moving a radio
    // group's selection, Alt+C for the close button. True if taken.
    bool takeKey(const MSG& message);

    // Handlers; Sender is the control that raised the event, unused.
    void drawJulesz(HWND Sender);
    void Button1Click(HWND Sender);
    void Button2Click(HWND Sender);
    void Button4Click(HWND Sender);
    void RadioGroup1Click(HWND Sender);
    void RadioGroup2Click(HWND Sender);
    void save1Click(HWND Sender);
    void saveas1Click(HWND Sender);
    void save2Click(HWND Sender);
    void saveas2Click(HWND Sender);

private:
    struct Control {
        HWND window = nullptr;
        int layout = -1;      // index into form_layout::kControls, or -1 for a radio item
        int item = -1;        // index into form_layout::kRadioItems, or -1
    };

    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void build();
    void layOut(UINT dpi);
    void command(int id, HWND sender);
    void paint();
    RECT imageRect(int layout) const;
    int imageScale() const;

    template <typename Handler>
    void runAction(Handler&& handler);
    void showError(std::string_view message);
    void save(stereopair::ImageSide side, bool askFirst);
    void selectItem(int item);
    void moveFocus(bool forward);
    int controlOf(HWND window) const;
    HWND firstStop() const;

    stereopair::Session& session_;
    stereopair::Recorder* recorder_;
    std::string startUpError_;
    stereopair::SaveNames saveNames_;
    std::unique_ptr<stereopair::SaveDialogs> dialogs_;
    std::wstring title_;
    HWND window_ = nullptr;
    HMENU menu_ = nullptr;
    UINT dpi_ = 96;
    HFONT windowFont_ = nullptr;
    HFONT controlFont_ = nullptr;
    HICON closeGlyph_ = nullptr;
    std::vector<Control> controls_;
    int image1_ = -1, image2_ = -1;
};
