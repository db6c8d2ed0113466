#pragma once

#include <windows.h>

#include <string>

#include "window/save_names.h"

// The two file-save dialogs of the save menu, the system's own: SaveDialog1
// for the left image and SaveDialog2 for the right one. Each is modal, asks
// no question before a file is replaced, has no filter, title or default
// extension, hides the read-only box, may be resized, and proposes the path
// last confirmed in it.
class Win32SaveDialogs : public stereopair::SaveDialogs {
public:
    // Where a dialog opens before it has a path to propose: "d:\temp" where
    // that folder exists, otherwise the user's temporary folder, as the Qt
    // window opens its own.
    static std::wstring initialFolder();

    explicit Win32SaveDialogs(HWND owner = nullptr) : owner_(owner) {}
    void setOwner(HWND owner) { owner_ = owner; }

    std::optional<std::string> askFileName(stereopair::ImageSide side, const std::string& proposed) override;

private:
    HWND owner_;
};
