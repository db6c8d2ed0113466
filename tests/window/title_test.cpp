#include <gtest/gtest.h>

#include <string>

#include "window/title.h"

namespace stereopair {
namespace {

TEST(ApplicationTitle, ProgramFileNameCutAtTheFirstDotWithLaterLettersLowered) {
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/stereopair", "stereopair"},     {"/opt/x/StereoPair.exe", "Stereopair"},
        {"C:/tools/PROJECT1.EXE", "Project1"},     {"/a.b/prog.tar.gz", "prog"},
        {"/bin/ÄÖÜ", "Äöü"},                       {"x", "x"},
        // The first letter is kept whole, however many bytes it takes.
        {"/bin/ÉCOLE", "École"},                   {"/bin/.hidden", ""},
#ifdef _WIN32
        {"C:\\tools\\PROJECT1.EXE", "Project1"},   {"C:\\a.b\\STEREOPAIR.EXE", "Stereopair"},
#else
        {"/bin/A\\B.exe", "A\\b"},  // a backslash is part of a Linux file name
#endif
    };
    for (const auto& [path, title] : cases) EXPECT_EQ(ApplicationTitle(path), title) << path;
}

// Unicode's mapping, as the toolkits lowered titles: in every script with
// case, the one letter that lowers to two, and bytes that are not UTF-8 kept.
TEST(LowerCase, LowersEveryCasedScriptAndKeepsWhatIsNotUtf8) {
    const std::pair<std::string, std::string> cases[] = {
        {"ABC xyz 09", "abc xyz 09"},
        {"ÀÉÎÕÜÝÞ", "àéîõüýþ"},
        {"ĀĂĄĆŸŹ", "āăąćÿź"},
        {"ΑΒΓΩΆ", "αβγωά"},
        {"ДЖЯЁЄ", "джяёє"},
        {"ԱՖ", "աֆ"},
        {"ＡＺ", "ａｚ"},
        {"𐐀", "𐐨"},
        {"İ", "i\u0307"},
        {"ＭＳ Ｐゴシック", "ｍｓ ｐゴシック"},
        {"ß日本", "ß日本"},
        {std::string("A\xff\xc3(B\xe2\x82", 8), std::string("a\xff\xc3(b\xe2\x82", 8)},
        {std::string("\xed\xa0\x80Z", 4), std::string("\xed\xa0\x80z", 4)},  // a surrogate is no letter
        {std::string("\xf5\x90\x80Z\xff\x80\x80", 7), std::string("\xf5\x90\x80z\xff\x80\x80", 7)},  // no lead byte
    };
    for (const auto& [text, lowered] : cases) EXPECT_EQ(LowerCase(text), lowered) << text;
    EXPECT_TRUE(SameIgnoringCase("IPAPGothic", "ipapgothic"));
    EXPECT_TRUE(SameIgnoringCase("ＭＳ Ｐゴシック", "ｍｓ ｐゴシック"));
    EXPECT_FALSE(SameIgnoringCase("Impact", "Impact "));
}

}  // namespace
}  // namespace stereopair
