#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "session/session.h"
#include "window/controller.h"
#include "win32/save_dialogs.h"

namespace stereopair {
class Recorder;
}

// The main window on Windows: draws the form's native controls and forwards
// their events to the window's controller, as the Qt window does.
class TForm1 : private stereopair::WindowView {
public:
    // Paints the start-up pair, so the window's first frame holds it; an
    // error in it is shown once the window shows.
    TForm1(stereopair::Session& session, stereopair::Recorder* recorder);
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // Builds the window and shows it. False if the system could not.
    bool show(HINSTANCE instance, int showCommand);

    // The keys the window handles itself before the controls see them: Tab
    // and Shift+Tab through the focus order, Return and Enter pressing the
    // focused push button (and nothing in a field), the arrows moving a radio
    // group's selection, Alt+C for the close button. True if taken.
    bool takeKey(const MSG& message);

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
    int imageScale(int layout, const stereopair::StimulusImage& image) const;
    RECT imageRect(int layout, const stereopair::StimulusImage& image) const;

    void showImages() override;
    void showError(std::string_view message) override;
    void selectItem(int item);
    void moveFocus(bool forward);
    int controlOf(HWND window) const;
    HWND firstStop() const;

    stereopair::Session& session_;  // drawn from; changed only through the controller
    Win32SaveDialogs dialogs_;
    stereopair::WindowController controller_;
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
