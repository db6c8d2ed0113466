// What each option does to the pictures a session paints, the strict
// checks, and how a session holds its options.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "session/session.h"
#include "stimulus/errors.h"
#include "stimulus/options.h"
#include "support/image_checks.h"
#include "support/reference_painters.h"
#include "support/test_fields.h"

namespace stereopair {
namespace {

using testing::Box;
using testing::BoxOf;
using testing::SamePixels;
using testing::Scratch;
using testing::TestFields;

// Red is in the lowest byte and blue in the highest of the three, so cyan, green plus blue, is
// 0xFFFF00.
constexpr ColorValue kCyan = 0xFFFF00;
constexpr ColorValue kRed = 0x0000FF;

// ---- What each option paints ----

struct Painted {
    StimulusPair pair;
    // The state after the press. Equal states from equal starts show that two runs drew the same
    // random numbers, even where the pictures differ.
    std::uint32_t random;
};

// A session at `options`, fields as given, that presses one button from random state 777.
Painted Paint(const Options& options, std::initializer_list<std::pair<Field, std::string>> fields, Press press,
              StimulusType type = StimulusType::CaptureJulesz, std::uint32_t random = 777) {
    Session session;
    // Options go in one at a time through setOption, the same route a user's change takes, by
    // counting through the enum's values from 0.
    for (int n = 0; n < kOptionCount; ++n) {
        const auto option = static_cast<Option>(n);
        session.setOption(option, options.value(option));
    }
    session.selectType(type);
    for (const auto& [field, text] : fields) session.setField(field, text);
    // Set last before the press, so nothing done while preparing the session can move the starting
    // point of the random numbers.
    session.setRandomState(random);
    session.press(press);
    return {session.pair(), session.randomState()};
}

// Uses the window's checks, so the tests can pass dot sizes and disparities that the strict checks
// would refuse.
Options With(SquareMarking square, DisparitySplit split = DisparitySplit::Halves, int size = 300) {
    return Options{square, split, size, Checks::Window};
}

// Works on its own copy of the image, so the caller can still use the marked picture. It turns the
// marking colours white and leaves every other pixel as it is.
StimulusImage CyanAndRedToWhite(StimulusImage image) {
    for (int y = 0; y < image.side(); ++y)
        for (Pixel& p : std::span(image.row(y), static_cast<std::size_t>(image.side())))
            if (ColorFromPixel(p) == kCyan || ColorFromPixel(p) == kRed) p = PixelFromColor(kWhite);
    return image;
}

TEST(SquareOption, PlainIsMarkedWithEveryCyanAndRedPixelWhite) {
    struct Case {
        const char *dotSize, *disparity;
        DisparitySplit split;
        int size;
    };
    // The window's pair, small and large cells, an odd exact split, the
    // single cell of a huge dot, another size.
    for (const Case& c : {Case{"2", "4", DisparitySplit::Halves, 300}, Case{"1", "-7", DisparitySplit::Exact, 300},
                          Case{"13", "9", DisparitySplit::Halves, 300}, Case{"700", "5", DisparitySplit::Exact, 300},
                          Case{"3", "3", DisparitySplit::Exact, 77}}) {
        SCOPED_TRACE(std::string("dot size ") + c.dotSize + ", disparity " + c.disparity + ", size " +
                     std::to_string(c.size));
        // Braces with auto make an initializer_list, the type Paint takes; its array lasts as long
        // as this name, so both calls can use it.
        const auto fields = {std::pair{Field::Edit14, std::string(c.dotSize)},
                             std::pair{Field::Edit13, std::string(c.disparity)}};
        const Painted marked = Paint(With(SquareMarking::Marked, c.split, c.size), fields, Press::DrawJulesz);
        const Painted plain = Paint(With(SquareMarking::Plain, c.split, c.size), fields, Press::DrawJulesz);
        // Without this the comparisons below would also hold if neither setting painted any
        // colour.
        EXPECT_NE(BoxOf(marked.pair.left, kCyan), Box{}) << "the marked pair has its colours";
        EXPECT_TRUE(SamePixels(plain.pair.left, CyanAndRedToWhite(marked.pair.left)));
        EXPECT_TRUE(SamePixels(plain.pair.right, CyanAndRedToWhite(marked.pair.right)));
        // The marking may change colours only: if it drew one random number more or less, every
        // later picture of the session would differ.
        EXPECT_EQ(plain.random, marked.random);
    }
}

// exact(2k + 1) shifts the left image as halves(2k) and the right one as
// halves(2k + 2): each image one pixel from one of its even neighbours.
TEST(DisparitySplitOption, ExactIsHalvesForEvenAndSplitsOddByOnePixelPerImage) {
    const Options halves = With(SquareMarking::Marked, DisparitySplit::Halves);
    const Options exact = With(SquareMarking::Marked, DisparitySplit::Exact);
    for (const auto& [press, type] : {std::pair{Press::DrawJulesz, StimulusType::CaptureJulesz},
                                      {Press::DrawSparse, StimulusType::CaptureSparse},
                                      {Press::DrawSparse, StimulusType::PhantomSparse}}) {
        for (int d : {-6, -3, -1, 0, 1, 2, 3, 5, 8, 9}) {
            SCOPED_TRACE("type " + std::to_string(ItemNumber(type)) + ", disparity " + std::to_string(d));
            // Only the disparity and the split vary between calls; Paint restarts the random state
            // each time, so the dots are the same and only their shifts differ.
            const auto paint = [&](const Options& options, int disparity) {
                return Paint(options, {{Field::Edit13, std::to_string(disparity)}}, press, type).pair;
            };
            const StimulusPair split = paint(exact, d);
            if (d % 2 == 0) {
                const StimulusPair even = paint(halves, d);
                EXPECT_TRUE(SamePixels(split.left, even.left));
                EXPECT_TRUE(SamePixels(split.right, even.right));
            } else {
                // For d = -3 the exact split moves the left image by 2 and the right one by -1.
                // Halves of -4 gives the left image the same 2, and halves of -2 gives the right
                // image the same -1. The neighbours d - 1 and d + 1 are therefore right for
                // negative odd values too.
                EXPECT_TRUE(SamePixels(split.left, paint(halves, d - 1).left));
                EXPECT_TRUE(SamePixels(split.right, paint(halves, d + 1).right));
            }
        }
    }
}

TEST(DisparitySplitOption, TheSquaresLieExactlyTheDisparityApart) {
    for (int d : {1, 3, 7, -5}) {
        const Painted p = Paint(With(SquareMarking::Marked, DisparitySplit::Exact), {{Field::Edit13, std::to_string(d)}},
                                Press::DrawJulesz);
        const Box left = BoxOf(p.pair.left, kCyan), right = BoxOf(p.pair.right, kCyan);
        EXPECT_EQ(right.left - left.left, d) << d;
        // The square starts at x 100 when unshifted. C++ division rounds towards zero, so a
        // negative odd d needs one more to give the floor: for d = -5, -5 / 2 is -2 and 100 + 2 +
        // 1 = 103, which is 100 - floor(-2.5). For d = 3 no correction applies and the edge is at
        // 99.
        EXPECT_EQ(left.left, 100 - d / 2 + (d < 0 && d % 2 ? 1 : 0)) << "left shifted by -floor(d / 2), d " << d;
    }
}

// ---- Image sizes ----

// Every painter at sizes that divide evenly and ones that do not, against
// the plain replays.
TEST(ImageSizeOption, PaintersEqualThePlainReplaysAtOtherSizes) {
    struct Case {
        int size, dotSize, disparity;
        DisparitySplit split;
    };
    // Besides ordinary sizes the list has a dot larger than the image, a dot size of 0 and a
    // negative one, all of which the window's checks let through.
    for (const Case& c : {Case{16, 1, 4, DisparitySplit::Halves}, Case{17, 3, -3, DisparitySplit::Exact},
                          Case{64, 2, 4, DisparitySplit::Halves}, Case{301, 7, 5, DisparitySplit::Exact},
                          Case{303, 12, 9, DisparitySplit::Exact}, Case{601, 3, 5, DisparitySplit::Exact},
                          Case{601, 1300, 3, DisparitySplit::Exact}, Case{601, 0, 2, DisparitySplit::Halves},
                          Case{602, -5, 2, DisparitySplit::Halves}}) {
        SCOPED_TRACE("size " + std::to_string(c.size) + ", dot size " + std::to_string(c.dotSize) + ", disparity " +
                     std::to_string(c.disparity));
        const Options options = With(SquareMarking::Marked, c.split, c.size);
        const auto fields = {std::pair{Field::Edit14, std::to_string(c.dotSize)},
                             std::pair{Field::Edit13, std::to_string(c.disparity)}};
        // The reference painters know nothing of options, so the split is worked out here and
        // handed to them as two shifts.
        const ImageShifts shifts = SplitDisparity(c.disparity, c.split);
        // The replays paint into the images they are given, so each needs a new pair of the right
        // size; reusing one would leave the previous picture underneath.
        const auto fresh = [&] { return StimulusPair{StimulusImage(c.size), StimulusImage(c.size)}; };
        // The number serves twice, as the StimulusType for the session and as the plain type
        // argument of the replay.
        for (int type : {0, 1}) {
            const Painted sparse = Paint(options, fields, Press::DrawSparse, static_cast<StimulusType>(type));
            StimulusPair expected = fresh();
            // Must be the same number as Paint's default random state, or the replay would place
            // its dots differently.
            RandomState random{777};
            testing::ReferenceSparse(shifts, c.dotSize, type, expected, random);
            EXPECT_TRUE(SamePixels(sparse.pair.left, expected.left)) << "sparse " << type;
            EXPECT_TRUE(SamePixels(sparse.pair.right, expected.right)) << "sparse " << type;
            EXPECT_EQ(sparse.random, random.value);
        }
        if (c.dotSize == 0) continue;  // the division by zero is the window's
        const Painted dense = Paint(options, fields, Press::DrawJulesz);
        StimulusPair expected = fresh();
        RandomState random{777};
        testing::ReferenceJulesz(shifts, c.dotSize, expected, random);
        EXPECT_TRUE(SamePixels(dense.pair.left, expected.left)) << "dense";
        EXPECT_TRUE(SamePixels(dense.pair.right, expected.right)) << "dense";
        EXPECT_EQ(dense.random, random.value);
    }
}

// Worked by hand from the rules in docs/behaviour.md.
TEST(ImageSizeOption, HandWorkedPixelsAtSixtyFourAndSixHundredOne) {
    // 64, dot size 2, disparity 4: CellCount 32, the square cells 11 ... 21
    // (x and y 22 ... 43), shifted 2 pixels each way. From random state 6 the
    // cells on the edges of the square and flanks are not all black.
    const Options at64 = With(SquareMarking::Marked, DisparitySplit::Halves, 64);
    // No fields are passed, so the dot size 2 and the disparity 4 are the defaults.
    const Painted dense64 = Paint(at64, {}, Press::DrawJulesz, StimulusType::CaptureJulesz, 6);
    // Boxes are left, top, right, bottom, with both ends included. The square x 22 ... 43 moves to
    // 20 ... 41 here and to 24 ... 45 in the right image. The red flank, two cells or 4 pixels
    // wide, fills what is left of 20 ... 45: 42 ... 45 in the left image and 20 ... 23 in the
    // right.
    EXPECT_EQ(BoxOf(dense64.pair.left, kCyan), (Box{20, 22, 41, 43}));
    EXPECT_EQ(BoxOf(dense64.pair.left, kRed), (Box{42, 22, 45, 43}));
    EXPECT_EQ(BoxOf(dense64.pair.right, kRed), (Box{20, 22, 23, 43}));
    EXPECT_EQ(BoxOf(dense64.pair.right, kCyan), (Box{24, 22, 45, 43}));
    // 601, dot size 3, disparity 5 split exactly (-2, +3): CellCount 200, the
    // square cells 67 ... 133 (201 ... 401), the flanks two cells each.
    const Options at601 = With(SquareMarking::Marked, DisparitySplit::Exact, 601);
    const Painted dense601 =
        Paint(at601, {{Field::Edit14, "3"}, {Field::Edit13, "5"}}, Press::DrawJulesz);
    // The square x 201 ... 401 moves by -2 to 199 ... 399 here and by +3 to 204 ... 404 in the
    // right image. Two flank cells of 3 pixels make 6, so red takes 400 ... 405 on the left image
    // and 198 ... 203 on the right.
    EXPECT_EQ(BoxOf(dense601.pair.left, kCyan), (Box{199, 201, 399, 401}));
    EXPECT_EQ(BoxOf(dense601.pair.left, kRed), (Box{400, 201, 405, 401}));
    EXPECT_EQ(BoxOf(dense601.pair.right, kRed), (Box{198, 201, 203, 401}));
    EXPECT_EQ(BoxOf(dense601.pair.right, kCyan), (Box{204, 201, 404, 401}));

    // The frame: dot size 0 paints only the clear.
    for (const auto& [options, last] : {std::pair{at64, 63}, {at601, 600}}) {
        const Painted cleared = Paint(options, {{Field::Edit14, "0"}}, Press::DrawSparse);
        for (const StimulusImage* image : {&cleared.pair.left, &cleared.pair.right}) {
            // Fatal, because the points below are derived from this size and would lie outside a
            // smaller image.
            ASSERT_EQ(image->side(), last + 1);
            // The frame is one pixel wide: these points lie on its four sides and in a corner, and
            // the next ones are a single step inside.
            for (const auto& [x, y] : {std::pair{0, 5}, {last, 5}, {5, 0}, {5, last}, {last, last}})
                EXPECT_EQ(image->colorAt(x, y), kBlack) << x << ", " << y;
            for (const auto& [x, y] : {std::pair{1, 5}, {last - 1, 5}, {5, 1}, {5, last - 1}})
                EXPECT_EQ(image->colorAt(x, y), kWhite) << x << ", " << y;
        }
    }

    // The sparse bands at 64: 17 cells of 4, covering cells 0 ... 15, the
    // first layer's band their columns 5 ... 10 (x 20 ... 43). With
    // "phantom (sparse)" only it differs between the images: its 1-pixel dots
    // shifted 2 each way span x 18 ... 45.
    const Painted phantom = Paint(at64, {{Field::Edit14, "1"}}, Press::DrawSparse, StimulusType::PhantomSparse);
    // Starts inside out, with left and top past the image and right and bottom before it, so the
    // first differing pixel sets all four edges. If the images were equal it would stay that way
    // and the checks below would fail.
    Box differing{64, 64, -1, -1};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (phantom.pair.left.pixel(x, y) != phantom.pair.right.pixel(x, y))
                differing = {std::min(differing.left, x), std::min(differing.top, y), std::max(differing.right, x),
                             std::max(differing.bottom, y)};
    EXPECT_EQ(differing.left, 18);
    EXPECT_EQ(differing.right, 45);

    // The occluder at 601: the band's far corner 1203, the diamond's middle
    // RoundHalfEven(601 / 2) = 300, so its top corner is (300, 250) and row
    // 250 holds the pixels whose centres lie between its two edges, 297 ... 302.
    const Painted band = Paint(at601, {{Field::Edit10, "590"}, {Field::Edit11, "601"}, {Field::Edit6, "128"}},
                               Press::DrawOccluder);
    // The colour the painter should produce for the 128 in Edit6, made by the same helper so that
    // the byte order need not be spelled out.
    const ColorValue grey = GrayColor(128);
    // The first and last columns and the rows 590 and 600 are covered, so the band reaches the
    // image's right and bottom edges. Row 589, just above the top, must stay untouched.
    for (const auto& [x, y] : {std::pair{0, 590}, {600, 590}, {600, 600}, {300, 600}})
        EXPECT_EQ(band.pair.left.colorAt(x, y), grey) << x << ", " << y;
    EXPECT_NE(band.pair.left.colorAt(600, 589), grey);
    // Built by hand because Paint offers no way to choose the occluder's shape.
    Session session;
    session.setOption(Option::ImageSize, 601);
    session.selectOccluder(OccluderShape::Diamond);
    session.setField(Field::Edit10, "250");
    session.setField(Field::Edit11, "350");
    session.setField(Field::Edit6, "128");
    session.press(Press::DrawOccluder);
    // Tests grey inside and not grey outside with one comparison, two pixels past each end. Row
    // 250's centre is half a row below the corner, so the right edge is at 300 + 0.5 x 301 / 50 =
    // 303.01: the centre of pixel 302, at 302.5, is inside and that of 303 is not.
    for (int x = 295; x <= 304; ++x)
        EXPECT_EQ(session.pair().right.colorAt(x, 250) == grey, x >= 297 && x <= 302) << x;
    // The row above the top corner has to be free of grey over its whole width.
    for (int x = 0; x < 601; ++x) EXPECT_NE(session.pair().right.colorAt(x, 249), grey) << x;
    EXPECT_EQ(session.pair().right.colorAt(300, 300), grey);
    // Row 300's centre line meets the right edges at x 601 - 0.5 x 301 / 50 = 597.99.
    EXPECT_EQ(session.pair().right.colorAt(597, 300), grey);
    EXPECT_NE(session.pair().right.colorAt(598, 300), grey);
}

// ---- Strict checks ----

TEST(StrictChecks, RefuseBeforeAnythingIsPaintedOrDrawn) {
    // The last two members are what the error must carry: the field it blames and its exact
    // message. They are separate from the fields that are set, since a case may set two and have
    // only one refused.
    struct Case {
        int size;
        DisparitySplit split;
        Press press;
        StimulusType type;
        std::vector<std::pair<Field, std::string>> fields;
        Field field;
        std::string message;
    };
    const auto halves = DisparitySplit::Halves, exact = DisparitySplit::Exact;
    const auto dense = Press::DrawJulesz, sparse = Press::DrawSparse, occluder = Press::DrawOccluder;
    const auto julesz = StimulusType::CaptureJulesz, capture = StimulusType::CaptureSparse,
               phantom = StimulusType::PhantomSparse;
    // The limits follow from the room and the split. With 98 pixels of room, halves accept 197,
    // since 197 / 2 is 98, and refuse 198, which shifts by 99. The exact split moves one image by
    // 99 at 197 already, so it stops at 196. With no room at all, halves still accept 1, which
    // shifts by 0, while exact accepts only 0. The occluder's bottom may not lie above its top, so
    // its lower limit is the top in force, 120 by default.
    const Case cases[] = {
        {300, halves, dense, julesz, {{Field::Edit14, "0"}}, Field::Edit14, "dot-size: 0 is outside 1 … 2147483647"},
        {300, halves, sparse, capture, {{Field::Edit14, "-3"}}, Field::Edit14, "dot-size: -3 is outside 1 … 2147483647"},
        // The square x 100 ... 201 at the defaults: 98 pixels of room to the right.
        {300, halves, dense, julesz, {{Field::Edit13, "198"}}, Field::Edit13, "disparity: 198 is outside -197 … 197"},
        {300, halves, dense, julesz, {{Field::Edit13, "-400"}}, Field::Edit13, "disparity: -400 is outside -197 … 197"},
        {300, exact, dense, julesz, {{Field::Edit13, "197"}}, Field::Edit13, "disparity: 197 is outside -196 … 196"},
        {600, halves, dense, julesz, {{Field::Edit13, "400"}}, Field::Edit13, "disparity: 400 is outside -397 … 397"},
        // Dot size 250: the square already runs past the right edge, so it may not move.
        {300, halves, dense, julesz, {{Field::Edit14, "250"}, {Field::Edit13, "2"}}, Field::Edit13,
         "disparity: 2 is outside -1 … 1"},
        {300, exact, dense, julesz, {{Field::Edit14, "250"}, {Field::Edit13, "1"}}, Field::Edit13,
         "disparity: 1 is outside 0 … 0"},
        // The sparse bands: the second layer's (x 98 ... 201) when it is shifted, else the first's (100 ... 199).
        {300, halves, sparse, capture, {{Field::Edit13, "198"}}, Field::Edit13, "disparity: 198 is outside -197 … 197"},
        {300, halves, sparse, phantom, {{Field::Edit13, "202"}}, Field::Edit13, "disparity: 202 is outside -201 … 201"},
        {300, halves, occluder, julesz, {{Field::Edit10, "-1"}}, Field::Edit10, "occluder-top: -1 is outside 0 … 300"},
        {300, halves, occluder, julesz, {{Field::Edit11, "301"}}, Field::Edit11,
         "occluder-bottom: 301 is outside 120 … 300"},
        {300, halves, occluder, julesz, {{Field::Edit10, "200"}, {Field::Edit11, "100"}}, Field::Edit11,
         "occluder-bottom: 100 is outside 200 … 300"},
        {64, halves, occluder, julesz, {{Field::Edit10, "10"}, {Field::Edit11, "65"}}, Field::Edit11,
         "occluder-bottom: 65 is outside 10 … 64"},
        {300, halves, occluder, julesz, {{Field::Edit6, "256"}}, Field::Edit6, "occluder-gray: 256 is outside 0 … 255"},
        {300, halves, occluder, julesz, {{Field::Edit6, "-1"}}, Field::Edit6, "occluder-gray: -1 is outside 0 … 255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Session session;
        session.setOption(Option::ImageSize, c.size);
        // Every option travels as one OptionValue type, so the enum classes need a cast.
        session.setOption(Option::DisparitySplit, static_cast<OptionValue>(c.split));
        session.setOption(Option::Checks, static_cast<OptionValue>(Checks::Strict));
        session.selectType(c.type);
        session.activate();
        for (const auto& [field, text] : c.fields) session.setField(field, text);
        // Copied after all the preparation and right before the press, so the comparison at the
        // end shows only what the refused press changed.
        const Session before(session);
        try {
            session.press(c.press);
            // Does not end the test, so the state is still compared and the remaining cases still
            // run.
            ADD_FAILURE() << "not refused";
        } catch (const ActionError& e) {
            EXPECT_EQ(ErrorKindName(e.kind()), "out-of-range");
            // The error has to name the field as well, not just mention it in the message, so a
            // caller can tell which input to point at.
            EXPECT_EQ(e.field(), c.field);
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_TRUE(testing::SameState(session, before));
    }
}

// The edges strict accepts paint what the window paints.
TEST(StrictChecks, WhatTheyAcceptPaintsAsTheWindow) {
    struct Case {
        Press press;
        StimulusType type;
        DisparitySplit split;
        std::vector<std::pair<Field, std::string>> fields;
    };
    // The values sit on the limits themselves: 197 and -196 for the dense square, 201 for the
    // phantom band, and for the occluder a full-height band from 0 to 300 and an empty one whose
    // top and bottom are both 300.
    const Case cases[] = {
        {Press::DrawJulesz, StimulusType::CaptureJulesz, DisparitySplit::Halves, {{Field::Edit13, "197"}}},
        {Press::DrawJulesz, StimulusType::CaptureJulesz, DisparitySplit::Exact, {{Field::Edit13, "-196"}}},
        {Press::DrawJulesz, StimulusType::CaptureJulesz, DisparitySplit::Halves,
         {{Field::Edit14, "250"}, {Field::Edit13, "1"}}},
        {Press::DrawSparse, StimulusType::PhantomSparse, DisparitySplit::Halves,
         {{Field::Edit13, "201"}, {Field::Edit14, "1"}}},
        {Press::DrawSparse, StimulusType::CaptureSparse, DisparitySplit::Exact, {{Field::Edit13, "-196"}}},
        {Press::DrawOccluder, StimulusType::CaptureJulesz, DisparitySplit::Halves,
         {{Field::Edit10, "0"}, {Field::Edit11, "300"}, {Field::Edit6, "255"}}},
        {Press::DrawOccluder, StimulusType::CaptureJulesz, DisparitySplit::Halves,
         {{Field::Edit10, "300"}, {Field::Edit11, "300"}, {Field::Edit6, "0"}}},
    };
    for (const Case& c : cases) {
        // Indexed by the value of Checks: 0 holds the window's result and 1 the strict one.
        Painted painted[2];
        for (const Checks checks : {Checks::Window, Checks::Strict}) {
            // A new session for each setting, prepared by the same steps, so both presses begin
            // from the same pictures and random state.
            Session session;
            session.setOption(Option::DisparitySplit, static_cast<OptionValue>(c.split));
            session.setOption(Option::Checks, static_cast<OptionValue>(checks));
            session.selectType(c.type);
            session.activate();
            for (const auto& [field, text] : c.fields) session.setField(field, text);
            session.press(c.press);
            painted[static_cast<int>(checks)] = {session.pair(), session.randomState()};
        }
        EXPECT_TRUE(SamePixels(painted[1].pair.left, painted[0].pair.left));
        EXPECT_TRUE(SamePixels(painted[1].pair.right, painted[0].pair.right));
        // The strict checks may not draw random numbers of their own, even when they accept.
        EXPECT_EQ(painted[1].random, painted[0].random);
    }
}

// ---- The session ----

TEST(SessionOptions, ANewSizeMakesNewWhiteImagesAndKeepsTheRest) {
    // The session is given a disparity, an occluder shape and a random state that a change of size
    // must leave alone.
    Session session;
    session.activate();
    session.setField(Field::Edit13, "7");
    session.selectOccluder(OccluderShape::Diamond);
    const std::uint32_t random = session.randomState();
    // A copy, needed because the session's own pair is replaced further down.
    const StimulusPair startUp = session.pair();

    session.setOption(Option::ImageSize, 300);
    EXPECT_TRUE(SamePixels(session.pair().left, startUp.left)) << "the size it has: nothing happens";

    // A real change of size: what was painted is dropped, and both images must equal new ones of
    // 17 pixels a side.
    session.setOption(Option::ImageSize, 17);
    EXPECT_TRUE(SamePixels(session.pair().left, StimulusImage(17)));
    EXPECT_TRUE(SamePixels(session.pair().right, StimulusImage(17)));
    EXPECT_TRUE(session.pair().left.created());
    // Making the new images may not draw a random number, or the next picture would depend on how
    // often the size was changed.
    EXPECT_EQ(session.randomState(), random);
    EXPECT_EQ(session.field(Field::Edit13), "7");
    EXPECT_EQ(session.occluderShape(), OccluderShape::Diamond);
    EXPECT_EQ(session.options().imageSize, 17);

    // Copying a session must carry the options and the images together; a copy with the size 17
    // but images of another size would contradict itself.
    const Session copy(session);
    EXPECT_EQ(copy.options(), session.options());
    EXPECT_EQ(copy.pair().left.side(), 17);

    // Values just outside what is accepted: the image sizes 15 and 4097, a square marking past the
    // two that exist, and a negative one. They are refused even though this session uses the
    // window's checks.
    for (const auto& [option, value] : {std::pair{Option::ImageSize, 15}, {Option::ImageSize, 4097},
                                        {Option::Square, 2}, {Option::Checks, -1}})
        EXPECT_THROW(session.setOption(option, value), std::invalid_argument) << OptionName(option) << " " << value;
    // A refused value leaves the option as it was, so the size is still the 17 set above.
    EXPECT_EQ(session.options().imageSize, 17);
}

}  // namespace
}  // namespace stereopair
