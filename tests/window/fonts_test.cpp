#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window/fonts.h"

namespace stereopair {
namespace {

// The design's fonts are drawn in the first installed of the font itself and
// its look-alikes, in the table's order; other families are left alone.
TEST(FormFonts, TheInstalledFamilyIsTheDesignsOrItsFirstInstalledLookAlike) {
    const struct {
        const char* family;
        std::vector<std::string> installed;
        const char* drawn;
    } rows[] = {
        {"Impact", {"DejaVu Sans Condensed", "Impact", "Liberation Sans Narrow"}, "Impact"},
        {"Impact", {"DejaVu Sans Condensed", "Liberation Sans Narrow"}, "Liberation Sans Narrow"},
        {"Impact", {"DejaVu Sans Condensed"}, "DejaVu Sans Condensed"},
        {"Impact", {"DejaVu Sans"}, "Impact"},
        {"ＭＳ Ｐゴシック", {"ipapgothic"}, "IPAPGothic"},
        {"ＭＳ Ｐゴシック", {"IPA Pゴシック"}, "IPA Pゴシック"},
        {"impact", {"Liberation Sans Narrow"}, "Liberation Sans Narrow"},
        {"DejaVu Sans", {"Liberation Sans Narrow"}, "DejaVu Sans"},
    };
    for (const auto& row : rows) {
        std::string among;
        for (const std::string& name : row.installed) among += name + ", ";
        EXPECT_EQ(InstalledFamily(row.family, row.installed), row.drawn) << row.family << " among " << among;
    }
}

// The Win32 window asks the system about each family in turn: the design's
// own first, then the look-alikes in order, and nothing after the first found.
TEST(FormFonts, TheSystemIsAskedForTheDesignThenEachLookAlikeUntilOneIsFound) {
    std::vector<std::string> asked;
    const auto onlyDejaVu = [&](std::string_view family) {
        asked.emplace_back(family);
        return family == "DejaVu Sans Condensed";
    };
    EXPECT_EQ(InstalledFamily("Impact", onlyDejaVu), "DejaVu Sans Condensed");
    EXPECT_EQ(asked, (std::vector<std::string>{"Impact", "Liberation Sans Narrow", "DejaVu Sans Condensed"}));
    asked.clear();
    EXPECT_EQ(InstalledFamily("Arial", onlyDejaVu), "Arial");
    EXPECT_TRUE(asked.empty()) << "a family of no design needs no look-alike";
    EXPECT_EQ(DesignFont(kWindowFontFamily), &kFontLookAlikes[0]);
}

}  // namespace
}  // namespace stereopair
