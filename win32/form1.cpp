/*
 * Shows the session's pair of images in a native window and turns its controls into calls on the
 * session, which holds the fields, the selections and the pixels. show creates the window, build
 * its controls from the form_layout tables, and layOut places them for a density. Messages reach
 * handle through WindowProcedure, and clicks go on to command; takeKey answers keys before a
 * control sees them. Drawing, selecting and saving pass through runAction, which repaints both
 * images before it shows an error. An index in controls_ also makes the control's id, so the order
 * build adds them in matters.
 */
#include "win32/form1.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <utility>

#include "app/failure.h"
#include "export/windows_text.h"
#include "session/recorder.h"
#include "stimulus/errors.h"
#include "win32/form_layout.h"
#include "win32/save_dialogs.h"

using form_layout::ControlKind;
using form_layout::kControls;
using form_layout::kMenuItems;
using form_layout::kRadioItems;
using form_layout::kWindow;
using stereopair::ImageSide;

namespace {

// A control's id is this plus its index in controls_, a menu item's is kFirstMenuId plus its row.
// command turns both back by subtraction, so the two ranges must not meet.
constexpr int kFirstControlId = 100;
constexpr int kFirstMenuId = 1000;
constexpr UINT kShowStartUpError = WM_APP + 1;
constexpr int kRadioGroupCount = 2;

// The application's title: the program file's name without its folder, cut
// before its first ".", every letter after the first in lower case.
std::wstring ApplicationTitle() {
    std::wstring path(32768, L'\0');
    // The call returns how many characters it wrote, 0 on failure, which leaves an empty path and
    // so an empty title.
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    // Without a separator find_last_of gives npos, and npos + 1 is 0, so the whole path is taken.
    std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
    // "STEREO.V2.EXE" is cut to "STEREO" and becomes "Stereo" below; a name without a dot is kept
    // whole.
    name = name.substr(0, name.find(L'.'));
    if (name.size() > 1) CharLowerBuffW(name.data() + 1, static_cast<DWORD>(name.size() - 1));
    return name;
}

// Called once for each match, so being called at all is the answer. `found` points to the bool in
// Installed, which is still waiting for the enumeration to return.
int CALLBACK NoteFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    // Zero ends the enumeration: one match is enough.
    return 0;
}

bool Installed(const wchar_t* family) {
    LOGFONTW wanted{};
    // With this character set the search is by name alone, whatever characters the font covers.
    wanted.lfCharSet = DEFAULT_CHARSET;
    // At most 31 characters are copied into the zeroed array of 32, so the name stays terminated
    // even when it is cut.
    wcsncpy(wanted.lfFaceName, family, LF_FACESIZE - 1);
    bool found = false;
    const HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &wanted, NoteFamily, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

// The form's family where it is installed; where it is not (wine, a system
// without the Japanese fonts), the same look-alikes the Qt window takes.
const wchar_t* FamilyOrLookAlike(const wchar_t* family) {
    struct LookAlikes {
        const wchar_t* design;
        const wchar_t* alikes[2];
    };
    static const LookAlikes kLookAlikes[] = {
        {L"ＭＳ Ｐゴシック", {L"IPAPGothic", L"IPA Pゴシック"}},
        {L"Impact", {L"Liberation Sans Narrow", L"DejaVu Sans Condensed"}},
    };
    // The designed family comes first, so a look-alike is used only on a system that lacks it.
    if (Installed(family)) return family;
    for (const LookAlikes& row : kLookAlikes) {
        if (std::wstring_view(row.design) != family) continue;
        for (const wchar_t* alike : row.alikes)
            if (Installed(alike)) return alike;
    }
    // With no look-alike either, the designed name goes to CreateFontW all the same, and the
    // system picks the nearest font it has.
    return family;
}

HFONT MakeFont(const wchar_t* family, int pixels, BYTE charset, UINT dpi) {
    family = FamilyOrLookAlike(family);
    // A negative height asks for the size of the characters, a positive one for the line cell with
    // its leading. 12 pixels at 144 dots per inch become -18. The caller owns the font and must
    // delete it.
    return CreateFontW(-MulDiv(pixels, static_cast<int>(dpi), 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, charset,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, family);
}

// MulDiv rounds to the nearest whole number: 13 at 120 dots per inch is 16.25 and gives 16.
int Scaled(int value, UINT dpi) { return MulDiv(value, static_cast<int>(dpi), 96); }

// The close glyph, a cross in the buttons' text colour, 16 pixels at 96
// dots per inch.
HICON MakeCloseGlyph(UINT dpi) {
    const int side = Scaled(16, dpi);
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = side;
    // The negative height puts the top row first, so the pixel at x, y is element y * side + x.
    format.bmiHeader.biHeight = -side;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP color = CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HBITMAP mask = CreateBitmap(side, side, 1, 1, nullptr);
    // The icon needs both bitmaps; when one is missing the other is released, and the caller gets
    // no glyph.
    if (!color || !mask) {
        if (color) DeleteObject(color);
        if (mask) DeleteObject(mask);
        return nullptr;
    }
    const COLORREF ink = GetSysColor(COLOR_BTNTEXT);
    // A COLORREF keeps red in its lowest byte, while these pixels keep blue there, so red and blue
    // change places. The top byte is the alpha: 255 on the cross, 0 around it.
    const std::uint32_t opaque = 0xFF000000u | static_cast<std::uint32_t>(GetRValue(ink)) << 16 |
                                 static_cast<std::uint32_t>(GetGValue(ink)) << 8 | GetBValue(ink);
    auto* pixels = static_cast<std::uint32_t*>(bits);
    // At side 16 the margin is 3 and the stroke 2: the cross lies in columns and rows 3 to 12,
    // each arm three pixels wide in a row. The lower bound of 1 keeps an arm visible on a side
    // under 8.
    const int margin = side / 5, stroke = std::max(1, side / 8);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const bool inside = x >= margin && x < side - margin && y >= margin && y < side - margin;
            // x equals y on one diagonal, and x + y equals side - 1 on the other.
            const bool onCross = std::abs(x - y) < stroke || std::abs(x + y - (side - 1)) < stroke;
            pixels[y * side + x] = inside && onCross ? opaque : 0;
        }
    }
    ICONINFO icon{TRUE, 0, 0, mask, color};
    const HICON glyph = CreateIconIndirect(&icon);
    // CreateIconIndirect copies both bitmaps, so they are released here even when it fails. The
    // icon itself goes to the caller, who destroys it.
    DeleteObject(color);
    DeleteObject(mask);
    return glyph;
}

// The radio group (0 for "type", 1 for "occluder") a layout row is, or -1.
int GroupNumber(int layout) {
    // Counts the radio group rows before this one, so the number follows the order of kControls.
    // Changing the order of the two groups there would swap what their items select.
    int number = 0;
    for (int i = 0; i < static_cast<int>(std::size(kControls)); ++i) {
        if (kControls[i].kind != ControlKind::RadioGroup) continue;
        if (i == layout) return number;
        ++number;
    }
    return -1;
}

}  // namespace

// No window is made until show. The session is held by reference and must outlive the form; the
// recorder may be null.
TForm1::TForm1(stereopair::Session& session, stereopair::Recorder* recorder, std::string startUpError)
    : session_(session), recorder_(recorder), startUpError_(std::move(startUpError)), title_(ApplicationTitle()) {}

TForm1::~TForm1() {
    // The window goes first, while its controls can still use the fonts and the glyph. This sends
    // WM_DESTROY to handle before it returns. After the user has closed the window, window_ is
    // null and nothing is left to destroy.
    if (window_) DestroyWindow(window_);
    for (HFONT font : {windowFont_, controlFont_})
        if (font) DeleteObject(font);
    if (closeGlyph_) DestroyIcon(closeGlyph_);
}

// Gives false when the class or the window cannot be made. The steps depend on each other: the
// density is known only once the window exists, and layOut needs the controls that build adds.
bool TForm1::show(HINSTANCE instance, int showCommand) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The client area has the menu's colour, as the form was designed.
    windowClass.hbrBackground = GetSysColorBrush(COLOR_MENU);
    windowClass.lpszClassName = L"TForm1";
    if (!RegisterClassExW(&windowClass)) return false;

    menu_ = CreateMenu();
    HMENU file1 = CreatePopupMenu();
    // The ids follow the rows of kMenuItems, and command uses the same number to choose a handler.
    for (int i = 0; i < static_cast<int>(std::size(kMenuItems)); ++i)
        AppendMenuW(file1, MF_STRING, kFirstMenuId + i, kMenuItems[i].caption);
    AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(file1), kWindow.menuCaption);

    // Not clipping its children: the group boxes leave their inside to the
    // window's background.
    const DWORD style = WS_OVERLAPPEDWINDOW;
    // The size is provisional, set again below once the density is known. `this` reaches
    // WindowProcedure with WM_NCCREATE, so handle already gets messages before this call returns,
    // while controls_ is still empty.
    window_ = CreateWindowExW(WS_EX_CONTROLPARENT, L"TForm1", kWindow.caption, style, kWindow.left, kWindow.top,
                              kWindow.clientWidth, kWindow.clientHeight, nullptr, menu_, instance, this);
    if (!window_) return false;
    dialogs_ = std::make_unique<Win32SaveDialogs>(window_);
    build();

    // The client area is 781 x 504 under the menu bar at the window's
    // density, the window at 13, 19.
    dpi_ = GetDpiForWindow(window_);
    layOut(dpi_);
    RECT outer{0, 0, Scaled(kWindow.clientWidth, dpi_), Scaled(kWindow.clientHeight, dpi_)};
    // Grows the client rectangle by the frame, the title bar and, for TRUE, one row of menu. Left
    // and top turn negative, so the outer size is right minus left and bottom minus top.
    AdjustWindowRectExForDpi(&outer, style, TRUE, WS_EX_CONTROLPARENT, dpi_);
    SetWindowPos(window_, nullptr, kWindow.left, kWindow.top, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);

    // The start-up pair is already painted: the first frame holds it.
    ShowWindow(window_, showCommand);
    // Paints at once instead of waiting for the message loop.
    UpdateWindow(window_);
    SetForegroundWindow(window_);
    SetFocus(firstStop());
    // Posted, not sent: show returns first, and the box, which waits for its button, opens from
    // the message loop.
    if (!startUpError_.empty()) PostMessageW(window_, kShowStartUpError, 0, 0);
    return true;
}

// The controls in the form's order, each radio group after its items so
// that the items lie over it. Focus moves by the form's own order (takeKey),
// not by this one.
void TForm1::build() {
    const HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window_, GWLP_HINSTANCE));
    // Adds a control to the window and to controls_ together, which keeps id and index in step.
    // Place and size are zero until layOut sets them. `item` is the row in kRadioItems, or -1 for
    // anything but a radio item.
    auto add = [&](const wchar_t* windowClass, const wchar_t* text, DWORD style, int layout, int item) {
        const int id = kFirstControlId + static_cast<int>(controls_.size());
        HWND control = CreateWindowExW(0, windowClass, text, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, 0, 0,
                                       0, 0, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                                       nullptr);
        controls_.push_back({control, layout, item});
        return control;
    };
    for (int i = 0; i < static_cast<int>(std::size(kControls)); ++i) {
        const auto& row = kControls[i];
        switch (row.kind) {
            case ControlKind::Image:
                // Drawn by the window itself from the session's pixels.
                (row.name == std::wstring_view(L"Image1") ? image1_ : image2_) = i;
                break;
            case ControlKind::Label:
                add(WC_STATICW, row.caption, SS_LEFTNOWORDWRAP | SS_NOPREFIX, i, -1);
                break;
            case ControlKind::Edit: {
                // The digits after the first four characters number the field, so a row named
                // "Edit3" is field 3. The EN_CHANGE branch in handle reads the name the same way,
                // so the two must agree.
                const int number = std::stoi(std::wstring(row.name).substr(4));
                const auto field = stereopair::FieldFromNumber(number);
                HWND edit = add(WC_EDITW, stereopair::WideText(session_.field(*field)).c_str(),
                                WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, i, -1);
                SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);  // as long as the system allows
                break;
            }
            case ControlKind::Button:
                add(WC_BUTTONW, row.caption, BS_PUSHBUTTON | WS_TABSTOP, i, -1);
                break;
            case ControlKind::CloseButton:
                add(WC_BUTTONW, row.caption, BS_PUSHBUTTON | WS_TABSTOP, i, -1);  // its glyph comes with the layout
                break;
            case ControlKind::RadioGroup: {
                const int group = GroupNumber(i);
                // The selection is taken from the session, so the buttons first show what it
                // already holds.
                const int selected = group == 0 ? stereopair::ItemNumber(session_.stimulusType())
                                                : stereopair::ItemNumber(session_.occluderShape());
                int n = 0;
                for (int item = 0; item < static_cast<int>(std::size(kRadioItems)); ++item) {
                    if (kRadioItems[item].group != i) continue;
                    // BS_RADIOBUTTON does not check itself when clicked. selectItem moves the
                    // mark, and it can therefore tell a new choice from the current one.
                    HWND radio = add(WC_BUTTONW, kRadioItems[item].caption, BS_RADIOBUTTON | WS_TABSTOP, i, item);
                    // n counts the items within this group only. With 1 selected, the first item
                    // is tested as 0 and stays clear, and the second is checked.
                    SendMessageW(radio, BM_SETCHECK, n++ == selected ? BST_CHECKED : BST_UNCHECKED, 0);
                }
                // It shares its row with the items but has item -1, by which the focus, arrow key
                // and selection code tell it from them.
                add(WC_BUTTONW, row.caption, BS_GROUPBOX, i, -1);
                break;
            }
        }
    }
}

// Runs once from show and again for each change of density. dpi_ is set first because imageRect
// and imageScale read it.
void TForm1::layOut(UINT dpi) {
    dpi_ = dpi;
    for (HFONT font : {windowFont_, controlFont_})
        if (font) DeleteObject(font);
    windowFont_ = MakeFont(kWindow.fontFamily, kWindow.fontPixels, SHIFTJIS_CHARSET, dpi);
    controlFont_ = MakeFont(kWindow.controlFontFamily, kWindow.controlFontPixels, ANSI_CHARSET, dpi);
    for (const Control& control : controls_) {
        const auto& row = kControls[control.layout];
        int left = row.left, top = row.top, width = row.width, height = row.height;
        // An item's place is relative to its group: a group at 400 with an item at 10 puts the
        // button at 410 before scaling. The size is the item's own, the font the group's.
        if (control.item >= 0) {
            const auto& item = kRadioItems[control.item];
            left += item.left;
            top += item.top;
            width = item.width;
            height = item.height;
        }
        MoveWindow(control.window, Scaled(left, dpi), Scaled(top, dpi), Scaled(width, dpi), Scaled(height, dpi),
                   TRUE);
        SendMessageW(control.window, WM_SETFONT, reinterpret_cast<WPARAM>(row.controlFont ? controlFont_ : windowFont_),
                     TRUE);
        if (row.kind == ControlKind::CloseButton) {
            // Beside the caption, at this density (buttons draw both from common controls 6 on).
            if (closeGlyph_) DestroyIcon(closeGlyph_);
            // The button only borrows the icon. It stays the form's, destroyed at the next layout
            // or in the destructor.
            closeGlyph_ = MakeCloseGlyph(dpi);
            SendMessageW(control.window, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(closeGlyph_));
        }
    }
    // The images are no controls, so moving the controls does not repaint them.
    InvalidateRect(window_, nullptr, TRUE);
}

// Each image pixel as a block of k x k screen pixels for the largest whole k
// that fits the image's place at this density (1 below 192 dots per inch).
int TForm1::imageScale() const { return std::max(1, Scaled(stereopair::kImageSide, dpi_) / stereopair::kImageSide); }

// The corner scales like a control's, but the side is a whole multiple of the image's, so the
// image can be smaller than its scaled place. Painting, erasing and runAction all use this
// rectangle and so agree on the area.
RECT TForm1::imageRect(int layout) const {
    const auto& row = kControls[layout];
    const int left = Scaled(row.left, dpi_), top = Scaled(row.top, dpi_);
    const int side = stereopair::kImageSide * imageScale();
    return {left, top, left + side, top + side};
}

void TForm1::paint() {
    PAINTSTRUCT paint{};
    // BeginPaint also marks the area as painted. Each path must reach EndPaint, which is why a
    // missing image skips its turn in the loop and does not return.
    const HDC dc = BeginPaint(window_, &paint);
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    // No colours are mixed in stretching, so every image pixel stays one even block.
    SetStretchBltMode(dc, COLORONCOLOR);
    const std::pair<int, const stereopair::StimulusImage*> images[] = {{image1_, &session_.pair().left},
                                                                        {image2_, &session_.pair().right}};
    for (const auto& [layout, image] : images) {
        // Until its bitmap exists an image shows the window's background.
        if (!image->created()) continue;
        format.bmiHeader.biWidth = image->width();
        format.bmiHeader.biHeight = -image->height();  // rows from the top, as the session keeps them
        const RECT at = imageRect(layout);
        StretchDIBits(dc, at.left, at.top, at.right - at.left, at.bottom - at.top, 0, 0, image->width(),
                      image->height(), image->data(), &format, DIB_RGB_COLORS, SRCCOPY);
    }
    EndPaint(window_, &paint);
}

LRESULT CALLBACK TForm1::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The first message that carries the form's pointer. window_ is set here because handle uses
    // it before CreateWindowExW has returned.
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that come before WM_NCCREATE, such as WM_GETMINMAXINFO, find no form yet and get
    // the system's answer.
    if (!form) return DefWindowProcW(window, message, wParam, lParam);
    return form->handle(message, wParam, lParam);
}

LRESULT TForm1::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            paint();
            return 0;
        case WM_ERASEBKGND: {
            // Not under the images: they are drawn whole right after.
            const HDC dc = reinterpret_cast<HDC>(wParam);
            // Excluding the images changes the clip region of a device context that is not ours,
            // so it is saved here and put back after the fill.
            const int saved = SaveDC(dc);
            for (const auto& [layout, image] : {std::pair{image1_, &session_.pair().left},
                                                std::pair{image2_, &session_.pair().right}}) {
                if (!image->created()) continue;
                const RECT at = imageRect(layout);
                ExcludeClipRect(dc, at.left, at.top, at.right, at.bottom);
            }
            RECT client{};
            GetClientRect(window_, &client);
            FillRect(dc, &client, GetSysColorBrush(COLOR_MENU));
            RestoreDC(dc, saved);
            // Tells the system that the background is done.
            return 1;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT: {
            const HDC dc = reinterpret_cast<HDC>(wParam);
            // Radio buttons and group boxes ask for their colours by WM_CTLCOLORSTATIC too, not
            // only labels. A window not in controls_ gets -1 and the plain text colour.
            const int index = controlOf(reinterpret_cast<HWND>(lParam));
            const COLORREF own = index >= 0 ? kControls[controls_[static_cast<std::size_t>(index)].layout].textColor
                                            : CLR_INVALID;
            SetTextColor(dc, own != CLR_INVALID ? own : GetSysColor(COLOR_WINDOWTEXT));
            const int background = message == WM_CTLCOLOREDIT ? COLOR_WINDOW : COLOR_MENU;
            SetBkColor(dc, GetSysColor(background));
            // The control fills its background with this brush, which has to match the colour set
            // behind the text. It is a system brush, so nobody deletes it.
            return reinterpret_cast<LRESULT>(GetSysColorBrush(background));
        }
        case WM_COMMAND:
            // A menu item comes with lParam 0, a control with its window there. Clicks on push
            // buttons and radio items arrive as BN_CLICKED.
            if (lParam == 0 || HIWORD(wParam) == BN_CLICKED) {
                command(LOWORD(wParam), reinterpret_cast<HWND>(lParam));
            } else if (HIWORD(wParam) == EN_CHANGE) {
                // The fields are the session's: every change goes to it.
                const int index = controlOf(reinterpret_cast<HWND>(lParam));
                // A field is entered in controls_ only after its creation returns, so a notice
                // sent during creation would end here.
                if (index < 0) return 0;
                const auto& row = kControls[controls_[static_cast<std::size_t>(index)].layout];
                if (row.kind != ControlKind::Edit) return 0;
                const HWND edit = reinterpret_cast<HWND>(lParam);
                // One more than the length, for the closing null. The length may be an
                // overestimate, so the text is cut to the count that GetWindowTextW returns.
                std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
                text.resize(static_cast<std::size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
                // This does not go through runAction, so typing alone does not repaint the images.
                session_.setField(*stereopair::FieldFromNumber(std::stoi(std::wstring(row.name).substr(4))),
                                  stereopair::Utf8Text(text));
            }
            return 0;
        case WM_DPICHANGED: {
            // The controls and dpi_ take the new density before the window takes the size the
            // system suggests for it.
            layOut(HIWORD(wParam));
            const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case kShowStartUpError:
            // An error in painting the start-up pair, once the window is there to show it over.
            showError(std::exchange(startUpError_, {}));
            return 0;
        case WM_CLOSE:
            // The title bar, the close button and Alt+C all arrive here. Destroying the window
            // brings WM_DESTROY, which ends the message loop.
            DestroyWindow(window_);
            return 0;
        case WM_DESTROY:
            // From here on takeKey refuses every message, and the destructor does not destroy the
            // window a second time.
            window_ = nullptr;
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window_, message, wParam, lParam);
    }
}

// The index in controls_, or -1 for the form's own window and windows that are not its controls.
int TForm1::controlOf(HWND window) const {
    for (std::size_t i = 0; i < controls_.size(); ++i)
        if (controls_[i].window == window) return static_cast<int>(i);
    return -1;
}

// The first stop of the focus order, "draw sparse": it has the focus when
// the window first shows.
HWND TForm1::firstStop() const {
    // Radio items are passed over, since their row names the group and not the item.
    for (const Control& control : controls_)
        if (control.item < 0 && std::wstring_view(kControls[control.layout].name) == form_layout::kTabStops[0])
            return control.window;
    return nullptr;
}

// Clicks, menu choices and the Enter key meet here. An id in neither range does nothing.
void TForm1::command(int id, HWND sender) {
    if (id >= kFirstMenuId && id < kFirstMenuId + static_cast<int>(std::size(kMenuItems))) {
        // Must have the same order and number of entries as kMenuItems, because the row of the
        // chosen item is the index.
        void (TForm1::*const handlers[])(HWND) = {&TForm1::save1Click, &TForm1::saveas1Click, &TForm1::save2Click,
                                                  &TForm1::saveas2Click};
        const auto handler = handlers[id - kFirstMenuId];
        runAction([&] { (this->*handler)(sender); });
        return;
    }
    const int index = id - kFirstControlId;
    if (index < 0 || index >= static_cast<int>(controls_.size())) return;
    const Control& control = controls_[static_cast<std::size_t>(index)];
    if (control.item >= 0) {
        selectItem(index);
        return;
    }
    const std::wstring_view name = kControls[control.layout].name;
    if (kControls[control.layout].kind == ControlKind::CloseButton) {
        // Posted so that the button finishes handling its click before its window is destroyed.
        PostMessageW(window_, WM_CLOSE, 0, 0);
        return;
    }
    // Labels, fields and group boxes have no action.
    if (kControls[control.layout].kind != ControlKind::Button) return;
    void (TForm1::*handler)(HWND) = nullptr;
    if (name == L"Button1") handler = &TForm1::Button1Click;
    if (name == L"Button2") handler = &TForm1::Button2Click;
    if (name == L"Button3" || name == L"Button5") handler = &TForm1::RadioGroup1Click;
    if (name == L"Button4") handler = &TForm1::Button4Click;
    // A button whose name is not listed leaves the handler null and does nothing.
    if (handler) runAction([&] { (this->*handler)(sender); });
}

// A group's selection is the session's: moving it there redraws by type.
void TForm1::selectItem(int index) {
    const Control& chosen = controls_[static_cast<std::size_t>(index)];
    if (SendMessageW(chosen.window, BM_GETCHECK, 0, 0) == BST_CHECKED) return;  // already selected: nothing
    // The session's number is the item's place in its group. Choosing the third item gives 2, so
    // the items must stand in the order of the enumeration the number is cast to.
    int number = 0, position = 0;
    for (const Control& control : controls_) {
        // Passes over other groups and this group's own box, which would otherwise be counted as a
        // position.
        if (control.layout != chosen.layout || control.item < 0) continue;
        if (&control == &chosen) number = position;
        SendMessageW(control.window, BM_SETCHECK, &control == &chosen ? BST_CHECKED : BST_UNCHECKED, 0);
        ++position;
    }
    if (GroupNumber(chosen.layout) == 0)
        runAction([&] { session_.selectType(static_cast<stereopair::StimulusType>(number)); });
    else
        runAction([&] { session_.selectOccluder(static_cast<stereopair::OccluderShape>(number)); });
}

// A radio group is one stop, entered at its selected item.
void TForm1::moveFocus(bool forward) {
    // Tab order is the order of names in kTabStops, looked up afresh on each move, while the
    // windows were created in another order.
    std::vector<int> stops;  // control indexes; a group by its first item
    for (const wchar_t* name : form_layout::kTabStops) {
        for (std::size_t i = 0; i < controls_.size(); ++i) {
            const Control& control = controls_[i];
            const wchar_t* own = control.item >= 0 ? kRadioItems[control.item].name : kControls[control.layout].name;
            if (std::wstring_view(own) != name) continue;
            // Only the last stop is compared, so the items of a group fold into one stop when
            // their names follow each other in kTabStops.
            const bool laterItem = control.item >= 0 && !stops.empty() &&
                                   controls_[static_cast<std::size_t>(stops.back())].layout == control.layout;
            if (!laterItem) stops.push_back(static_cast<int>(i));
        }
    }
    // The focus may be on any item of a group, but only its first is in the list, so it is
    // exchanged for that one before the search.
    int at = controlOf(GetFocus());
    if (at >= 0 && controls_[static_cast<std::size_t>(at)].item >= 0) {
        const int layout = controls_[static_cast<std::size_t>(at)].layout;
        for (const int stop : stops)
            if (controls_[static_cast<std::size_t>(stop)].layout == layout) at = stop;
    }
    const auto found = std::find(stops.begin(), stops.end(), at);
    const int count = static_cast<int>(stops.size());
    // When the focus is on no stop, either direction starts at the first.
    int to = 0;
    if (found != stops.end()) {
        const int from = static_cast<int>(found - stops.begin());
        // Adding count - 1 is a step back without going negative: of 5 stops, from 0 backward is 4
        // % 5 = 4, and from 4 forward is 5 % 5 = 0.
        to = (from + (forward ? 1 : count - 1)) % count;
    }
    int target = stops[static_cast<std::size_t>(to)];
    const Control& stop = controls_[static_cast<std::size_t>(target)];
    // The stop is the group's first item; the focus goes to the checked one. With none checked it
    // stays on the first.
    if (stop.item >= 0) {
        for (std::size_t i = 0; i < controls_.size(); ++i)
            if (controls_[i].layout == stop.layout && controls_[i].item >= 0 &&
                SendMessageW(controls_[i].window, BM_GETCHECK, 0, 0) == BST_CHECKED)
                target = static_cast<int>(i);
    }
    const HWND focus = controls_[static_cast<std::size_t>(target)].window;
    SetFocus(focus);
    // A field entered by Tab has its whole text selected, so typing replaces it.
    if (kControls[controls_[static_cast<std::size_t>(target)].layout].kind == ControlKind::Edit)
        SendMessageW(focus, EM_SETSEL, 0, -1);
}

// True means the key is used up and must not be dispatched as well. Only the form and its direct
// children are served, so keys in other windows, such as a dialog, pass by.
bool TForm1::takeKey(const MSG& message) {
    if (!window_ || (message.hwnd != window_ && GetParent(message.hwnd) != window_)) return false;
    // Alt with a letter arrives as WM_SYSCHAR; Shift or Caps Lock makes it a capital, hence both
    // forms.
    if (message.message == WM_SYSCHAR && (message.wParam == L'c' || message.wParam == L'C')) {
        PostMessageW(window_, WM_CLOSE, 0, 0);  // the close button's mnemonic
        return true;
    }
    if (message.message != WM_KEYDOWN) return false;
    const int index = controlOf(message.hwnd);
    const Control* control = index >= 0 ? &controls_[static_cast<std::size_t>(index)] : nullptr;
    // Image stands for no control here: image rows never become windows, so no control can have
    // this kind.
    const ControlKind kind = control ? kControls[control->layout].kind : ControlKind::Image;
    // GetKeyState is negative while a key is down, and it answers for the time of this message,
    // not for now.
    const bool shift = GetKeyState(VK_SHIFT) < 0, control_key = GetKeyState(VK_CONTROL) < 0,
               alt = GetKeyState(VK_MENU) < 0;
    switch (message.wParam) {
        case VK_TAB:
            // Ctrl+Tab and Alt+Tab are not the form's.
            if (control_key || alt) return false;
            moveFocus(!shift);
            return true;
        case VK_RETURN:
            // A push button takes it as a press, once per keystroke; a field
            // does nothing with it: no control is the window's default.
            if (control && (kind == ControlKind::Button || kind == ControlKind::CloseButton) &&
                !(message.lParam & (1 << 30)))
                command(kFirstControlId + index, message.hwnd);
            // Used up for fields too, which would otherwise answer Enter with a beep.
            return control != nullptr;
        case VK_ESCAPE:
            return control != nullptr;  // nor is any the cancel button
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
            // In a field the arrows move the caret, so only radio items take them here, and only
            // without a modifier.
            if (!control || control->item < 0 || shift || control_key || alt) return false;
            // One item on in the group's own order, without wrapping.
            const int step = message.wParam == VK_LEFT || message.wParam == VK_UP ? -1 : 1;
            // build adds a group's items next to each other, so the neighbour in controls_ is the
            // neighbour in the group. The step stops before another row's control and before the
            // group's box, whose item is -1.
            const int to = index + step;
            if (to >= 0 && to < static_cast<int>(controls_.size()) &&
                controls_[static_cast<std::size_t>(to)].layout == control->layout &&
                controls_[static_cast<std::size_t>(to)].item >= 0) {
                SetFocus(controls_[static_cast<std::size_t>(to)].window);
                selectItem(to);
            }
            // Also at either end, where nothing moves: the key stays within the group.
            return true;
        }
        default:
            return false;
    }
}

// Runs the handler and takes its failure as text, empty when there was none. The images are
// repainted either way, and before any box, because a box holds this call until it is closed.
template <typename Handler>
void TForm1::runAction(Handler&& handler) {
    const std::string failure = FailureOf(std::forward<Handler>(handler));
    for (const int layout : {image1_, image2_}) {
        const RECT at = imageRect(layout);
        // FALSE leaves out erasing, since the images cover their areas whole; this avoids a
        // flicker.
        InvalidateRect(window_, &at, FALSE);
    }
    // Paints now, so the new images are visible behind a box that opens next.
    UpdateWindow(window_);
    if (recorder_) {
        // Asked after every action, failed or not. When both messages exist, the stopped recording
        // is told before the action's own error.
        if (const auto reason = recorder_->takeStopReason()) showError("記録を停止しました: " + *reason);
    }
    if (!failure.empty()) showError(failure);
}

// The error box: stop icon, one OK button, the application's title as
// caption, the message with its closing "." rule.
void TForm1::showError(std::string_view message) {
    // Kept in a local because MessageBoxW reads the pointer for as long as the box is open.
    const std::wstring text = stereopair::WideText(stereopair::ErrorBoxText(message));
    MessageBoxW(window_, text.c_str(), title_.c_str(), MB_OK | MB_ICONSTOP);
}

// The sender does not matter to these handlers: what is drawn comes from the session's fields and
// selections.
void TForm1::drawJulesz(HWND) { session_.press(stereopair::Press::DrawJulesz); }
void TForm1::Button1Click(HWND) { session_.press(stereopair::Press::DrawSparse); }
void TForm1::Button2Click(HWND) { session_.press(stereopair::Press::DrawOccluder); }
void TForm1::Button4Click(HWND Sender) { drawJulesz(Sender); }

// Redraw by type: the stereogram of the type selected in "type", never the occluder.
void TForm1::RadioGroup1Click(HWND) { session_.press(stereopair::Press::DrawAll); }
void TForm1::RadioGroup2Click(HWND Sender) { RadioGroup1Click(Sender); }

// The name comes from the save menu's memory or its dialog; the session
// writes the image, so a recorded session records the save.
void TForm1::save(ImageSide side, bool askFirst) {
    // The side picks which image's name is meant. `askFirst` tells Save As from Save, and both may
    // use the dialogs.
    const auto name = askFirst ? saveNames_.saveAs(side, *dialogs_) : saveNames_.save(side, *dialogs_);
    // Without a name nothing is written and no error is shown. A failure in writing reaches
    // runAction, which every save menu item goes through.
    if (name) session_.save(side, *name);
}

void TForm1::save1Click(HWND) { save(ImageSide::Left, false); }
void TForm1::saveas1Click(HWND) { save(ImageSide::Left, true); }
void TForm1::save2Click(HWND) { save(ImageSide::Right, false); }
void TForm1::saveas2Click(HWND) { save(ImageSide::Right, true); }
