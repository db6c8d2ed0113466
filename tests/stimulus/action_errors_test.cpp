#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "stimulus/errors.h"
#include "stimulus/painters.h"
#include "support/image_checks.h"
#include "support/test_fields.h"

namespace stereopair {
namespace {

using namespace std::string_literals;
using testing::SamePixels;
using testing::TestFields;

using Painter = std::function<void(const FieldSource&, StimulusPair&, RandomState&)>;

struct Action {
    const char* name;
    Painter paint;
    std::vector<int> readOrder;
};

const Action kActions[] = {
    {"dense", [](const FieldSource& f, StimulusPair& i, RandomState& r) { drawJulesz(f, i, r, stereopair::testing::Scratch()); },
     {2, 3, 7, 8, 1, 9, 12, 13, 14}},
    {"phantom", [](const FieldSource& f, StimulusPair& i, RandomState& r) { drawSparse(f, StimulusType::PhantomSparse, i, r, stereopair::testing::Scratch()); },
     {2, 3, 7, 8, 1, 9, 12, 13, 14}},
    {"capture", [](const FieldSource& f, StimulusPair& i, RandomState& r) { drawSparse(f, StimulusType::CaptureSparse, i, r, stereopair::testing::Scratch()); },
     {2, 3, 7, 8, 1, 9, 12, 13, 14}},
    {"rectangle", [](const FieldSource& f, StimulusPair& i, RandomState&) { drawOccluder(f, OccluderShape::Rectangle, i); },
     {9, 4, 5, 10, 11, 6, 6}},
    {"diamond", [](const FieldSource& f, StimulusPair& i, RandomState&) { drawOccluder(f, OccluderShape::Diamond, i); },
     {9, 4, 5, 10, 11, 6, 6}},
};

// A bad text in any field an action reads stops it at that field: later fields
// are not read, nothing is painted, no number is drawn, and the message
// quotes the text whole, however it is made.
TEST(ActionErrors, BadFieldStopsTheActionThereAndKeepsTheImages) {
    const std::string texts[] = {" 12 ", "1\0<b>x</b>"s, "<script>alert(1)</script>", "\xff\xfe" "12"};
    StimulusPair start;
    RandomState startRandom;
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
                    FAIL() << "no error";
                } catch (const ConversionError& e) {
                    EXPECT_EQ(e.message(), "'" + text + "' は数値ではありません");
                }
                const auto firstRead = std::find(action.readOrder.begin(), action.readOrder.end(), editNumber);
                EXPECT_EQ(fields.reads(), std::vector<int>(action.readOrder.begin(), firstRead + 1));
                EXPECT_TRUE(SamePixels(images.left, start.left));
                EXPECT_TRUE(SamePixels(images.right, start.right));
                EXPECT_EQ(random.value, startRandom.value);
                if (action.readOrder.front() == 2) {
                    EXPECT_EQ(images.left.penStyle(), PenStyle::Solid);
                }
            }
}

TEST(ActionErrors, DenseWithDotSizeZeroClearsThenFailsWithoutDrawing) {
    TestFields fields;
    StimulusPair images;
    RandomState random;
    drawJulesz(fields, images, random, stereopair::testing::Scratch());
    const RandomState before = random;
    fields.set(14, "0");
    EXPECT_THROW(drawJulesz(fields, images, random, stereopair::testing::Scratch()), DivisionByZeroError);
    StimulusPair cleared;
    ClearStimulus(cleared);
    EXPECT_TRUE(SamePixels(images.left, cleared.left));
    EXPECT_TRUE(SamePixels(images.right, cleared.right));
    EXPECT_EQ(random.value, before.value);
    EXPECT_EQ(images.left.penStyle(), PenStyle::None);
}

TEST(ActionErrors, NegativeCellCountLeavesBothImagesClearedWithoutError) {
    for (const char* dotSize : {"-1", "-300", "-599"}) {
        TestFields fields;
        fields.set(14, dotSize);
        StimulusPair images;
        RandomState random;
        drawJulesz(fields, images, random, stereopair::testing::Scratch());
        StimulusPair cleared;
        ClearStimulus(cleared);
        EXPECT_TRUE(SamePixels(images.left, cleared.left)) << dotSize;
        EXPECT_TRUE(SamePixels(images.right, cleared.right)) << dotSize;
        EXPECT_EQ(random.value, 0u) << dotSize;
    }
}

}  // namespace
}  // namespace stereopair
