#pragma once

#include <windows.h>

// The window's layout as the form file gives it, at 96 dots per inch:
// places and sizes in client-area pixels, font heights in pixels.
namespace form_layout {

struct WindowLayout {
    const wchar_t* caption;
    int left, top, clientWidth, clientHeight;
    const wchar_t* fontFamily;  // the window's font, the close button's too
    int fontPixels;
    const wchar_t* controlFontFamily;  // every other control's
    int controlFontPixels;
    const wchar_t* menuCaption;
};

enum class ControlKind { Label, Edit, Button, CloseButton, RadioGroup, Image };

struct ControlLayout {
    const wchar_t* name;
    ControlKind kind;
    int left, top, width, height;
    const wchar_t* caption;  // a group's title; "" for edits and images
    bool controlFont;        // false: the window's font
    COLORREF textColor;      // CLR_INVALID: the system's
};

struct RadioItemLayout {
    int group;  // index into kControls
    const wchar_t* name;
    int left, top, width, height;  // inside the group
    const wchar_t* caption;
};

struct MenuItemLayout {
    const wchar_t* name;
    const wchar_t* caption;
};

}  // namespace form_layout
