#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace stereopair {

// The form names Windows fonts: "ＭＳ Ｐゴシック" for the window and "Impact"
// for its controls. Where one is not installed it is drawn in the first
// installed of its look-alikes, in this order.
struct FontLookAlikes {
    std::string_view design;
    std::string_view lookAlikes[2];
};
inline constexpr FontLookAlikes kFontLookAlikes[] = {
    {"ＭＳ Ｐゴシック", {"IPAPGothic", "IPA Pゴシック"}},
    {"Impact", {"Liberation Sans Narrow", "DejaVu Sans Condensed"}},
};

// The window's own font, which the close button uses too.
inline constexpr std::string_view kWindowFontFamily = "ＭＳ Ｐゴシック";
inline constexpr int kWindowFontPixels = 12;

// The row of a design family, named in any case; null for another family.
const FontLookAlikes* DesignFont(std::string_view family);

// The family a form font is drawn in: the design's own where installed,
// else the first installed of its look-alikes, else the design's (the
// toolkit then finds a stand-in on its own). Other families come back
// unchanged.
std::string InstalledFamily(std::string_view family, const std::function<bool(std::string_view)>& installed);
// The same, given the installed families, named in any case.
std::string InstalledFamily(std::string_view family, std::span<const std::string> installed);

}  // namespace stereopair
