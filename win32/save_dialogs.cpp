#include "win32/save_dialogs.h"

#include <commdlg.h>

#include <algorithm>

#include "export/windows_text.h"

namespace {

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(stereopair::LongPathForm(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::wstring Win32SaveDialogs::initialFolder() {
    if (IsFolder(L"d:\\temp")) return L"d:\\temp";
    std::wstring temporary(MAX_PATH + 1, L'\0');
    temporary.resize(GetTempPathW(static_cast<DWORD>(temporary.size()), temporary.data()));
    if (temporary.size() > 3 && temporary.back() == L'\\') temporary.pop_back();
    return temporary;
}

std::optional<std::string> Win32SaveDialogs::askFileName(stereopair::ImageSide, const std::string& proposed) {
    // Room for the longest path the system takes.
    std::wstring file(32768, L'\0');
    std::wstring folder = initialFolder();
    if (!proposed.empty()) {
        const std::wstring full = stereopair::FullPathName(proposed);
        const auto slash = full.find_last_of(L"\\/");
        // The folder of the last name may have gone since; open where a first
        // save would, keeping the file name.
        std::wstring name = full;
        if (slash != std::wstring::npos) {
            name = full.substr(slash + 1);
            if (IsFolder(full.substr(0, slash))) {
                folder = full.substr(0, slash);
                name = full;
            }
        }
        name.copy(file.data(), std::min(name.size(), file.size() - 1));
    }
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner_;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = folder.c_str();
    // The process's current folder stays where it was: relative names given
    // on the command line keep their meaning.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameW(&dialog)) return std::nullopt;  // cancelled, or the dialog could not be shown
    return stereopair::Utf8Name(file.c_str());  // refused on saving if it has no UTF-8
}
