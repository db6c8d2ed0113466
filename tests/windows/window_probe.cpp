// Reads what a window of another program shows, for the window's test
// under wine. Prints, one per line, as UTF-8:
//   window_probe box TITLE   waits up to 30 seconds for a message box
//                            captioned TITLE: its caption, text, buttons and
//                            where its icon is on the screen ("icon: X Y SIDE")
//   window_probe stop-icon SIDE RRGGBB
//                            the system's stop icon drawn SIDE pixels square
//                            on that background, a row of RRGGBB per line
// The test compares the icon on the screen with the second, since wine
// lets no program read another's icons or pixels.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "export/windows_text.h"

namespace {

struct Box {
    std::wstring text;
    std::vector<std::wstring> buttons;
    std::vector<RECT> icons;
};

std::wstring TextOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

BOOL CALLBACK NoteChild(HWND child, LPARAM into) {
    Box& box = *reinterpret_cast<Box*>(into);
    wchar_t kind[64] = L"";
    GetClassNameW(child, kind, 64);
    const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
    if (lstrcmpiW(kind, L"Button") == 0) {
        box.buttons.push_back(TextOf(child));
    } else if (lstrcmpiW(kind, L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON) {
        RECT at{};
        GetWindowRect(child, &at);
        box.icons.push_back(at);
    } else if (lstrcmpiW(kind, L"Static") == 0 && !TextOf(child).empty()) {
        box.text = TextOf(child);
    }
    return TRUE;
}

void Print(const std::string& line) { stereopair::WriteStandard(1, line + "\n"); }

int ReadBox(const wchar_t* title) {
    const DWORD until = GetTickCount() + 30000;
    HWND found = nullptr;
    while (!(found = FindWindowW(L"#32770", title)) && GetTickCount() < until) Sleep(50);
    if (!found) {
        Print("no box");
        return 1;
    }
    Box box;
    EnumChildWindows(found, NoteChild, reinterpret_cast<LPARAM>(&box));
    Print("caption: " + stereopair::Utf8Text(TextOf(found)));
    Print("text: " + stereopair::Utf8Text(box.text));
    for (const RECT& at : box.icons)
        Print("icon: " + std::to_string(at.left) + " " + std::to_string(at.top) + " " +
              std::to_string(GetSystemMetrics(SM_CXICON)));
    for (const std::wstring& button : box.buttons) Print("button: " + stereopair::Utf8Text(button));
    return 0;
}

int DrawStopIcon(int side, unsigned long background) {
    const HDC screen = GetDC(nullptr);
    const HDC canvas = CreateCompatibleDC(screen);
    const HBITMAP pixels = CreateCompatibleBitmap(screen, side, side);
    const HGDIOBJ before = SelectObject(canvas, pixels);
    const HBRUSH fill = CreateSolidBrush(RGB(background >> 16, (background >> 8) & 0xFF, background & 0xFF));
    const RECT all{0, 0, side, side};
    FillRect(canvas, &all, fill);
    DrawIconEx(canvas, 0, 0, LoadIconW(nullptr, IDI_HAND), side, side, 0, nullptr, DI_NORMAL);
    for (int y = 0; y < side; ++y) {
        std::string row;
        for (int x = 0; x < side; ++x) {
            const COLORREF c = GetPixel(canvas, x, y);
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
            row += hex;
        }
        Print(row);
    }
    SelectObject(canvas, before);
    DeleteObject(fill);
    DeleteObject(pixels);
    DeleteDC(canvas);
    ReleaseDC(nullptr, screen);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring what = argc > 1 ? argv[1] : L"";
    if (what == L"box" && argc == 3) return ReadBox(argv[2]);
    if (what == L"stop-icon" && argc == 4) return DrawStopIcon(_wtoi(argv[2]), wcstoul(argv[3], nullptr, 16));
    std::fputs("usage: window_probe box TITLE | stop-icon SIDE RRGGBB\n", stderr);
    return 2;
}
