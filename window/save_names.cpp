/*
 * Remembers one file name per image side and opens the dialog only when a name is needed or asked
 * for.
 */
#include "window/save_names.h"

namespace stereopair {

std::optional<std::string> SaveNames::save(ImageSide side, SaveDialogs& dialogs) {
    if (name(side).empty()) return saveAs(side, dialogs);
    return name(side);
}

std::optional<std::string> SaveNames::saveAs(ImageSide side, SaveDialogs& dialogs) {
    const auto chosen = dialogs.askFileName(side, name(side));
    // Cancelling or an empty answer leaves the earlier name in place.
    if (!chosen || chosen->empty()) return std::nullopt;
    nameOf(side) = *chosen;
    return *chosen;
}

}  // namespace stereopair
