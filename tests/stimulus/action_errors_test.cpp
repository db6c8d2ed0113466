/*
 * Runs the five painting actions over text fields and checks which fields they read, which ones
 * alter the picture, and what survives when one fails. The tests share kActions, which ties a
 * painter to its expected read order and its column in kFieldTable. For a run, a test sets the
 * texts in a TestFields, paints a StimulusPair with a RandomState, then compares the recorded
 * reads, the pixels and the random state. The last test covers the dense painter alone, where the
 * text is a valid number but the value cannot be used.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "stimulus/errors.h"
#include "stimulus/painters.h"
#include "support/image_checks.h"
#include "support/read_orders.h"
#include "support/test_fields.h"

namespace stereopair {
namespace {

using namespace std::string_literals;
using testing::SamePixels;
using testing::TestFields;

using Painter = std::function<void(const FieldSource&, StimulusPair&, RandomState&)>;

// One painter with what is expected of it. Painters that need no random numbers still take a
// RandomState, so a single loop can call them all.
struct Action {
    const char* name;
    Painter paint;
    // Held by reference, so the vector must outlive the table; two actions with the same order
    // share one vector.
    const std::vector<int>& readOrder;
    bool ReadBy::*reader;  // the field table's column for this action
};

const Action kActions[] = {
    {"dense",
     [](const FieldSource& f, StimulusPair& i, RandomState& r) { drawJulesz(f, i, r, testing::Scratch()); },
     testing::kStereogramReadOrder, &ReadBy::julesz},
    {"phantom",
     [](const FieldSource& f, StimulusPair& i, RandomState& r) {
         drawSparse(f, StimulusType::PhantomSparse, i, r, testing::Scratch());
     },
     testing::kStereogramReadOrder, &ReadBy::sparse},
    {"capture",
     [](const FieldSource& f, StimulusPair& i, RandomState& r) {
         drawSparse(f, StimulusType::CaptureSparse, i, r, testing::Scratch());
     },
     testing::kStereogramReadOrder, &ReadBy::sparse},
    {"rectangle",
     [](const FieldSource& f, StimulusPair& i, RandomState&) { drawOccluder(f, OccluderShape::Rectangle, i); },
     testing::kOccluderReadOrder, &ReadBy::occluder},
    {"diamond",
     [](const FieldSource& f, StimulusPair& i, RandomState&) { drawOccluder(f, OccluderShape::Diamond, i); },
     testing::kOccluderReadOrder, &ReadBy::occluder},
};

// Each action reads its fields in its order, the fields the table says it reads and no others.
TEST(ActionErrors, EachActionReadsTheFieldsTheTableNamesInItsOrder) {
    for (const Action& action : kActions) {
        // Fresh for each action, so that reads() holds the reads of this action alone.
        TestFields fields;
        StimulusPair images;
        RandomState random;
        action.paint(fields, images, random);
        EXPECT_EQ(fields.reads(), action.readOrder) << action.name;
        for (const FieldRow& row : kFieldTable) {
            // Compared for every row of the table, so a field that is read but not marked fails
            // just as one that is marked but not read.
            const bool read = std::count(action.readOrder.begin(), action.readOrder.end(), FieldNumber(row.field)) > 0;
            EXPECT_EQ(read, row.readBy.*action.reader) << action.name << ", " << row.name;
        }
    }
}

// A field the table marks as used changes what its actions paint; any other
// is only checked.
TEST(ActionErrors, OnlyTheFieldsWhoseValueIsUsedChangeThePicture) {
    for (const Action& action : kActions) {
        StimulusPair withDefaults;
        RandomState random;
        action.paint(TestFields(), withDefaults, random);
        for (const FieldRow& row : kFieldTable) {
            // valueUsed belongs to the row, not to an action, so it says nothing about an action
            // that does not read the field.
            if (!(row.readBy.*action.reader)) continue;
            StimulusPair changed;
            RandomState changedRandom;
            // Both runs begin from a default RandomState, so a difference can come only from this
            // field. The 7 has to differ from the default text of a used field, or the picture
            // would stay the same.
            action.paint(TestFields().set(row.field, "7"), changed, changedRandom);
            const bool same = changed.left == withDefaults.left && changed.right == withDefaults.right;
            EXPECT_EQ(!same, row.valueUsed) << action.name << ", " << row.name;
        }
    }
}

// A bad text in any field an action reads stops it at that field: later fields
// are not read, nothing is painted, no number is drawn, and the message
// quotes the text whole, however it is made.
TEST(ActionErrors, BadFieldStopsTheActionThereAndKeepsTheImages) {
    // The s suffix keeps the NUL and what follows it; a plain literal would end at "1". The last
    // text is split in two so that the digits 1 and 2 are not taken into the \xfe escape.
    const std::string texts[] = {" 12 ", "1\0<b>x</b>"s, "<script>alert(1)</script>", "\xff\xfe" "12"};
    StimulusPair start;
    RandomState startRandom;
    // A painted pair and an advanced random state, so that a stray clear or a restarted generator
    // would show in the comparisons below.
    drawJulesz(TestFields(), start, startRandom, stereopair::testing::Scratch());
    for (const std::string& text : texts)
        for (const Action& action : kActions)
            for (const int editNumber : action.readOrder) {
                TestFields fields;
                StimulusPair images = start;
                RandomState random = startRandom;
                fields.set(editNumber, text);
                SCOPED_TRACE(std::string(action.name) + ", Edit" + std::to_string(editNumber) + ", '" + text + "'");
                try {
                    action.paint(fields, images, random);
                    // FAIL returns from the whole test, so the checks below run only after an
                    // error was caught.
                    FAIL() << "no error";
                } catch (const ConversionError& e) {
                    EXPECT_EQ(e.message(), "'" + text + "' は数値ではありません");
                    EXPECT_EQ(e.kind(), ErrorKind::NotANumber);
                    EXPECT_EQ(e.field(), FieldFromNumber(editNumber));
                }
                const auto firstRead = std::find(action.readOrder.begin(), action.readOrder.end(), editNumber);
                // The bad field itself counts as read, hence the + 1. With the order a, b, c and a
                // bad b, the reads must be a, b.
                EXPECT_EQ(fields.reads(), std::vector<int>(action.readOrder.begin(), firstRead + 1));
                EXPECT_TRUE(SamePixels(images.left, start.left));
                EXPECT_TRUE(SamePixels(images.right, start.right));
                EXPECT_EQ(random.value, startRandom.value);
                // These actions set the pen before they read: it is Solid even when the first
                // field is the bad one, although the dense painting of the start pair ended with
                // PenStyle::None.
                if (action.readOrder.front() == 2) {
                    EXPECT_EQ(images.left.penStyle(), PenStyle::Solid);
                }
            }
}

// Zero is a valid integer, so it gets through the reading that stops a bad text. The failure comes
// after the old picture has been cleared but before a random number is drawn.
TEST(ActionErrors, DenseWithDotSizeZeroClearsThenFailsWithoutDrawing) {
    TestFields fields;
    StimulusPair images;
    RandomState random;
    // Gives the second call a picture to clear and a random state that is no longer the initial
    // one.
    drawJulesz(fields, images, random, stereopair::testing::Scratch());
    const RandomState before = random;
    fields.set(14, "0");
    try {
        drawJulesz(fields, images, random, testing::Scratch());
        // Unlike FAIL, this lets the test go on to the image checks.
        ADD_FAILURE() << "no error";
    } catch (const DivisionByZeroError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::DivisionByZero);
        // No field is named, since each text could be read as a number.
        EXPECT_EQ(e.field(), std::nullopt);
    }
    StimulusPair cleared;
    ClearStimulus(cleared);
    EXPECT_TRUE(SamePixels(images.left, cleared.left));
    EXPECT_TRUE(SamePixels(images.right, cleared.right));
    EXPECT_EQ(random.value, before.value);
    EXPECT_EQ(images.left.penStyle(), PenStyle::None);
}

}  // namespace
}  // namespace stereopair
