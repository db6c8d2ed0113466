/*
 * Picks the font family to draw with by looking the requested one up in kFontLookAlikes and
 * testing candidates against what is installed.
 */
#include "window/fonts.h"

#include <algorithm>

#include "window/title.h"

namespace stereopair {

const FontLookAlikes* DesignFont(std::string_view family) {
    for (const FontLookAlikes& row : kFontLookAlikes)
        if (SameIgnoringCase(row.design, family)) return &row;
    return nullptr;
}

std::string InstalledFamily(std::string_view family, const std::function<bool(std::string_view)>& installed) {
    const FontLookAlikes* row = DesignFont(family);
    // A family outside the table returns without any look-alike being tried. With "Impact" and
    // "Liberation Sans Narrow" both missing, "DejaVu Sans Condensed" is returned if installed.
    if (!row || installed(family)) return std::string(family);
    for (const std::string_view lookAlike : row->lookAlikes)
        if (installed(lookAlike)) return std::string(lookAlike);
    return std::string(family);
}

std::string InstalledFamily(std::string_view family, std::span<const std::string> installed) {
    return InstalledFamily(family, [&](std::string_view wanted) {
        return std::any_of(installed.begin(), installed.end(),
                           [&](const std::string& name) { return SameIgnoringCase(name, wanted); });
    });
}

}  // namespace stereopair
