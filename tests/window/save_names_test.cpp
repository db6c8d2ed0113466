#include <gtest/gtest.h>

#include "window/save_names.h"
#include "scripted_dialogs.h"

namespace stereopair {
namespace {

using testing::ScriptedDialogs;
using Asked = ScriptedDialogs::Asked;

TEST(SaveNames, FirstPlainSaveAsksAndCancelKeepsAsking) {
    ScriptedDialogs dialogs;
    dialogs.answers = {std::nullopt, "/d/right.bmp"};
    SaveNames names;
    EXPECT_EQ(names.save(ImageSide::Right, dialogs), std::nullopt);
    EXPECT_EQ(names.name(ImageSide::Right), "");
    EXPECT_EQ(names.save(ImageSide::Right, dialogs), "/d/right.bmp");
    EXPECT_EQ(names.save(ImageSide::Right, dialogs), "/d/right.bmp");  // no dialog now
    EXPECT_EQ(dialogs.asked, (std::vector<Asked>{{ImageSide::Right, ""}, {ImageSide::Right, ""}}));
}

// Saving the left image under a name and then the right one with a plain save
// must not write the right image over the left one's file.
TEST(SaveNames, EachImageKeepsItsOwnName) {
    ScriptedDialogs dialogs;
    dialogs.answers = {"/d/L.bmp", "/d/R.bmp"};
    SaveNames names;
    EXPECT_EQ(names.saveAs(ImageSide::Left, dialogs), "/d/L.bmp");
    EXPECT_EQ(names.save(ImageSide::Right, dialogs), "/d/R.bmp");  // asks: the right image has no name yet
    EXPECT_EQ(names.save(ImageSide::Left, dialogs), "/d/L.bmp");
    EXPECT_EQ(names.save(ImageSide::Right, dialogs), "/d/R.bmp");
    EXPECT_EQ(dialogs.asked, (std::vector<Asked>{{ImageSide::Left, ""}, {ImageSide::Right, ""}}));
}

// A name is kept as confirmed, whatever it holds, even one the writer will refuse.
TEST(SaveNames, KeepNamesAsConfirmed) {
    const std::string names[] = {"/d/line\nbreak", "/d/\u202eevil.pmb", "/d/latin-1 \xe9\xff", "/d/" + std::string(300, 'n')};
    for (const std::string& name : names) {
        ScriptedDialogs dialogs;
        dialogs.answers = {name};
        SaveNames saveNames;
        EXPECT_EQ(saveNames.saveAs(ImageSide::Right, dialogs), name);
        EXPECT_EQ(saveNames.save(ImageSide::Right, dialogs), name) << "asked once only";
        EXPECT_EQ(dialogs.asked.size(), 1u);
    }
}

TEST(SaveNames, SaveAsProposesThatSidesLastConfirmedPathAndCancelKeepsIt) {
    ScriptedDialogs dialogs;
    dialogs.answers = {"/d/first.bmp", "/d/other.bmp", std::nullopt, "", "/d/second.bmp"};
    SaveNames names;
    names.saveAs(ImageSide::Left, dialogs);
    names.saveAs(ImageSide::Right, dialogs);
    EXPECT_EQ(names.saveAs(ImageSide::Left, dialogs), std::nullopt);  // cancelled
    EXPECT_EQ(names.saveAs(ImageSide::Left, dialogs), std::nullopt);  // an empty name is no name
    EXPECT_EQ(names.saveAs(ImageSide::Left, dialogs), "/d/second.bmp");
    EXPECT_EQ(dialogs.asked, (std::vector<Asked>{
                                 {ImageSide::Left, ""},
                                 {ImageSide::Right, ""},
                                 {ImageSide::Left, "/d/first.bmp"},
                                 {ImageSide::Left, "/d/first.bmp"},
                                 {ImageSide::Left, "/d/first.bmp"},
                             }));
    EXPECT_EQ(names.name(ImageSide::Left), "/d/second.bmp");
    EXPECT_EQ(names.name(ImageSide::Right), "/d/other.bmp");
}

}  // namespace
}  // namespace stereopair
