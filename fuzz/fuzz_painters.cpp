// A session driven by any texts in the fourteen fields, any selections and
// any sequence of presses and random states. Beyond the sanitizers, each
// action must have its stated side effects (the error for the first bad
// field in reading order, nothing painted or drawn then; the number of
// draws; the colours it may leave) and cost at most a generous multiple of
// the dense pair at dot size 1.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "session/session.h"
#include "stimulus/errors.h"
#include "stimulus/fields.h"
#include "support/cpu_time.h"
#include "support/read_orders.h"

namespace {

using namespace stereopair;

// Aborting makes libFuzzer treat a mismatch as a crash and keep the input that led to it.
[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "painter check failed: %s\n", what);
    std::abort();
}

// What an event makes the session paint: a painter, a redraw by type, or nothing.
enum class Action { Dense, Sparse, Occluder, Redraw, Nothing };

struct Outcome {
    std::optional<std::string> message;
    double seconds = 0;
};

// ActionError is a result to be checked, while another exception escapes and ends the run. It is
// caught inside the timed call, so the cost of a failed action is measured too.
Outcome Run(const Step& event, Session& session) {
    Outcome out;
    out.seconds = testing::CpuSecondsOf([&] {
        try {
            session.apply(event);
        } catch (const ActionError& e) {
            out.message = e.message();
        }
    });
    return out;
}

// Needs the session as it stood before the event: once a selection has been applied it equals the
// current one, and the redraw it caused would pass for Nothing.
Action ActionOf(const Step& event, const Session& before) {
    if (const auto* press = std::get_if<Press>(&event)) {
        switch (*press) {
        case Press::DrawJulesz: return Action::Dense;
        case Press::DrawSparse: return Action::Sparse;
        case Press::DrawOccluder: return Action::Occluder;
        case Press::DrawAll: return Action::Redraw;
        }
    }
    if (const auto* type = std::get_if<SelectType>(&event)) return type->item != before.stimulusType() ? Action::Redraw : Action::Nothing;
    if (const auto* shape = std::get_if<SelectOccluder>(&event))
        return shape->item != before.occluderShape() ? Action::Redraw : Action::Nothing;
    return Action::Nothing;
}

// 300 / DotSize rounded, an exact half to the even neighbour, by the FPU's
// own round-to-nearest-even on an extended-precision quotient.
long CellCount(std::int32_t dotSize) {
    // nearbyintl follows the current rounding mode, so the mode is set first. Then 300 / 24 = 12.5
    // gives 12 and 300 / 40 = 7.5 gives 8. Check returns before a dot size of 0 could reach this
    // division.
    std::fesetround(FE_TONEAREST);
    return static_cast<long>(std::nearbyintl(300.0L / static_cast<long double>(dotSize)));
}

bool IsOneOf(Pixel p, std::initializer_list<ColorValue> colours) {
    for (ColorValue c : colours)
        if (p == PixelFromColor(c)) return true;
    return false;
}

bool SamePixels(const StimulusPair& a, const StimulusPair& b) { return a.left == b.left && a.right == b.right; }

// `type` is the selection the action painted with: a selection that moved
// redraws with the new one.
void Check(Action action, StimulusType type, const Session& before, const Session& after, const Outcome& out) {
    if (action == Action::Nothing) {
        if (out.message || after.randomState() != before.randomState() || !SamePixels(after.pair(), before.pair()))
            Fail("an event that is no action changed the pair");
        return;
    }
    // A redraw is held to the stereogram's reading order whichever selection caused it, a new
    // occluder shape included.
    const bool stereogram = action == Action::Dense || action == Action::Sparse || action == Action::Redraw;
    const bool dense = action == Action::Dense || (action == Action::Redraw && type == StimulusType::CaptureJulesz);
    const std::vector<int>& order = stereogram ? testing::kStereogramReadOrder : testing::kOccluderReadOrder;

    std::optional<std::string> expectedMessage;
    // The first unreadable field in this order decides the message. A bad text in a field outside
    // the order is no error for this action.
    for (int edit : order) {
        const std::string& text = before.field(*FieldFromNumber(edit));
        if (!ParseIntegerText(text)) {
            expectedMessage = "'" + text + "' は数値ではありません";
            break;
        }
    }
    // Dereferences without a test, so it may be used only when no message is expected and for a
    // field the loop above has found readable.
    const auto value = [&](int edit) { return *ParseIntegerText(before.field(*FieldFromNumber(edit))); };
    // The 1 stands in when the dot size is not read or a field is bad, which keeps the tests for
    // zero below from applying to those cases.
    const std::int32_t dotSize = !expectedMessage && stereogram ? value(14) : 1;
    // An unreadable field takes precedence over a zero dot size, and sparse painting is not
    // expected to raise this error at all.
    if (!expectedMessage && dense && dotSize == 0) expectedMessage = "0 による浮動小数点数除算";
    if (out.message != expectedMessage) Fail("error message");

    // Replays the draws on a copy of the earlier state, so comparing states checks the number of
    // draws without a counter in the painters.
    auto advanced = [&](long draws) {
        RandomState r{before.randomState()};
        for (long i = 0; i < draws; ++i) RandomBelow(r, 2);
        return r.value;
    };

    if (out.message) {
        if (after.randomState() != before.randomState()) Fail("a failed action drew");
        // A zero dot size must leave the pair cleared, whereas an unreadable field must leave the
        // old pixels untouched.
        if (dense && dotSize == 0) {
            StimulusPair cleared;
            ClearStimulus(cleared);
            if (!SamePixels(after.pair(), cleared)) Fail("DotSize 0 left more than a clear");
        } else if (!SamePixels(after.pair(), before.pair())) {
            Fail("a failed action painted");
        }
        return;
    }

    if (!stereogram) {
        if (after.randomState() != before.randomState()) Fail("the occluder drew");
        const Pixel grey = PixelFromColor(GrayColor(value(6)));
        // A pixel either keeps its old value or becomes the grey of field 6; where the grey lies
        // is not checked.
        for (int i = 0; i < kPixelCount; ++i) {
            const Pixel l = after.pair().left.data()[i], r = after.pair().right.data()[i];
            if (l != before.pair().left.data()[i] && l != grey) Fail("occluder colour, left");
            if (r != before.pair().right.data()[i] && r != grey) Fail("occluder colour, right");
        }
        return;
    }

    if (dense) {
        const long cells = CellCount(dotSize);
        // Dot size 1 gives 300 cells and 2 * 301 * 301 = 181202 draws. Dot size -600 gives -0.5,
        // which rounds to 0 cells and still 2 draws, while -599 rounds to -1 and draws nothing.
        const long draws = cells < 0 ? 0 : 2 * (cells + 1) * (cells + 1);
        if (after.randomState() != advanced(draws)) Fail("dense draw count");
        for (const StimulusImage* image : {&after.pair().left, &after.pair().right})
            for (int i = 0; i < kPixelCount; ++i)
                if (!IsOneOf(image->data()[i], {kBlack, kWhite, CyanColor(255), RedColor(255)})) Fail("dense colour");
    } else {
        // Unlike the dense count, this one is the same whatever the fields hold.
        if (after.randomState() != advanced(11552)) Fail("sparse draw count");
        for (const StimulusImage* image : {&after.pair().left, &after.pair().right}) {
            for (int i = 0; i < kPixelCount; ++i)
                if (!IsOneOf(image->data()[i], {kBlack, kWhite})) Fail("sparse colour");
            for (int k = 0; k < kImageSide; ++k)
                if (image->colorAt(k, 0) || image->colorAt(k, 299) || image->colorAt(0, k) || image->colorAt(299, k))
                    Fail("sparse frame");
        }
    }
}

// Values where the rules change, written in the field's several forms.
std::string NumberText(FuzzedDataProvider& in) {
    // The values near 600 straddle a rounding step: 599 gives 1 cell, while 600 is an exact half
    // and gives 0.
    static constexpr std::int32_t kInteresting[] = {
        0, 1, -1, 2, 3, 4, 5, 7, 8, 24, 40, 120, 200, 201, 255, 256, 299, 300, 301, 599, 600, 601,
        -2, -3, -299, -300, -599, -600, -601, 1073741823, 1073741824, -1073741824, INT32_MAX, INT32_MAX - 1,
        INT32_MIN, INT32_MIN + 1, 16777344};
    const std::int32_t v = in.ConsumeBool() ? in.PickValueInArray(kInteresting) : in.ConsumeIntegral<std::int32_t>();
    char text[40];
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: std::snprintf(text, sizeof text, "%d", v); break;
    // Hexadecimal carries the bit pattern, so -1 is written $FFFFFFFF and must read back as -1.
    case 1: std::snprintf(text, sizeof text, "$%X", static_cast<unsigned>(v)); break;
    case 2: std::snprintf(text, sizeof text, "   0x%08x", static_cast<unsigned>(v)); break;
    // Pads to eleven digits, so 5 becomes +00000000005: leading zeros must not count as overflow.
    default: std::snprintf(text, sizeof text, "%+012d", v); break;
    }
    return text;
}

void Act(const Step& event, Session& session) {
    // This copy serves both as the reference for Check and as the starting point for timing
    // retries.
    const Session before = session;
    const Action action = ActionOf(event, before);
    StimulusType type = before.stimulusType();
    // The earlier session still holds the old type, but a redraw paints with the new one.
    if (const auto* select = std::get_if<SelectType>(&event)) type = select->item;
    Outcome out = Run(event, session);
    const double bound = testing::ActionTimeBound();
    if (out.seconds > bound) {
        // Preemption or a page fault can stretch one run: take the best of three.
        for (int retry = 0; retry < 2 && out.seconds > bound; ++retry) {
            // Retries run on a fresh copy: a selection applied again to the same session would
            // change nothing and look fast. The session itself keeps the first run's result, which
            // is what Check compares.
            Session again = before;
            out.seconds = std::min(out.seconds, Run(event, again).seconds);
        }
        if (out.seconds > bound) {
            std::fprintf(stderr, "action %d took %.2f ms, bound %.2f ms\n", static_cast<int>(action), out.seconds * 1e3,
                         bound * 1e3);
            Fail("time bound");
        }
    }
    Check(action, type, before, session, out);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::fprintf(stderr, "bound per action %.2f ms\n", testing::ActionTimeBound() * 1e3);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // Made once; each input starts afresh from a session as it opens, and
    // the painters' storage stays allocated.
    static const Session* const opened = new Session;
    static Session* const session = new Session;
    // Without the restore, fields left by one input would leak into the next, and a failure could
    // not be repeated from its input alone.
    session->restore(opened->state());
    session->setRandomState(in.ConsumeIntegral<std::uint32_t>());
    int actions = 0;
    auto field = [&] { return *FieldFromNumber(in.ConsumeIntegralInRange(1, kFieldCount)); };
    // Only painting events and selections count towards the six, which limits the time per input.
    // Each pass consumes at least the byte that picks its case, so the loop also ends without
    // them.
    while (in.remaining_bytes() > 0 && actions < 6) {
        switch (in.ConsumeIntegralInRange(0, 9)) {
        // Arbitrary bytes mostly exercise rejected texts; the next case supplies readable numbers
        // so that painting is reached as well.
        case 0: session->setField(field(), in.ConsumeRandomLengthString(80)); break;
        case 1: session->setField(field(), NumberText(in)); break;
        case 2:
            Act(SelectType{*StimulusTypeFromItem(in.ConsumeIntegralInRange(0, kTypeGroup.itemCount - 1))}, *session);
            ++actions;
            break;
        case 3:
            Act(SelectOccluder{*OccluderShapeFromItem(in.ConsumeIntegralInRange(0, kOccluderGroup.itemCount - 1))},
                *session);
            ++actions;
            break;
        case 4: session->setRandomState(in.ConsumeIntegral<std::uint32_t>()); break;
        case 5: Act(Press::DrawJulesz, *session), ++actions; break;
        case 6: Act(Press::DrawSparse, *session), ++actions; break;
        case 7: Act(Press::DrawOccluder, *session), ++actions; break;
        // Both 8 and 9 land here, giving the redraw by type two of the ten choices.
        default: Act(Press::DrawAll, *session), ++actions; break;
        }
    }
    return 0;
}
