// The painters driven by any texts in the fourteen fields, any radio
// selections (inside the groups or not) and any sequence of actions and
// random states. Beyond the sanitizers, each action must have the documented
// side effects (the error for the first bad field in reading order, nothing
// painted or drawn then; the number of draws; the colours it may leave) and
// cost at most a generous multiple of the dense pair at dot size 1.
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

#include "stimulus/errors.h"
#include "stimulus/fields.h"
#include "stimulus/painters.h"

namespace {

using namespace stereopair;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "painter check failed: %s\n", what);
    std::abort();
}

class Fields : public FieldSource {
public:
    Fields() {
        for (int i = 0; i < kFieldCount; ++i) texts[static_cast<std::size_t>(i)] = kDefaultFieldTexts[static_cast<std::size_t>(i)];
    }
    std::string fieldText(int editNumber) const override { return texts.at(static_cast<std::size_t>(editNumber - 1)); }
    std::array<std::string, kFieldCount> texts;
};

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

enum class Action { Dense, Sparse, Occluder, Redraw };

struct World {
    Fields fields;
    int stimulusType = kDefaultStimulusType;
    int occluderShape = kDefaultOccluderShape;
    StimulusPair images;
    RandomState random;
};

struct Outcome {
    std::optional<std::string> message;
    double seconds = 0;
};

Outcome Run(Action action, World& w) {
    Outcome out;
    const double start = CpuSeconds();
    try {
        switch (action) {
        case Action::Dense: drawJulesz(w.fields, w.images, w.random); break;
        case Action::Sparse: drawSparse(w.fields, w.stimulusType, w.images, w.random); break;
        case Action::Occluder: drawOccluder(w.fields, w.occluderShape, w.images); break;
        case Action::Redraw: redrawByType(w.fields, w.stimulusType, w.images, w.random); break;
        }
    } catch (const ActionError& e) {
        out.message = e.message();
    }
    out.seconds = CpuSeconds() - start;
    return out;
}

double g_bound = 0;  // seconds any one action may take

// A generous multiple of the dearest ordinary action, measured on this build.
void Calibrate() {
    World w;
    w.fields.texts[13] = "1";
    double best = 1e9;
    for (int i = 0; i < 7; ++i) best = std::min(best, Run(Action::Dense, w).seconds);
    g_bound = 4 * best + 0.005;
    std::fprintf(stderr, "dense pair at dot size 1: %.2f ms; bound per action %.2f ms\n", best * 1e3, g_bound * 1e3);
}

// 300 / DotSize rounded, an exact half to the even neighbour, by the FPU's
// own round-to-nearest-even on an extended-precision quotient.
long CellCount(std::int32_t dotSize) {
    std::fesetround(FE_TONEAREST);
    return static_cast<long>(std::nearbyintl(300.0L / static_cast<long double>(dotSize)));
}

bool IsOneOf(Pixel p, std::initializer_list<ColorValue> colours) {
    for (ColorValue c : colours)
        if (p == PixelFromColor(c)) return true;
    return false;
}

bool SamePixels(const StimulusPair& a, const StimulusPair& b) { return a.left == b.left && a.right == b.right; }

void Check(Action action, const World& before, const World& after, const Outcome& out) {
    const bool stereogram = action == Action::Dense || action == Action::Sparse || action == Action::Redraw;
    const bool dense = action == Action::Dense || (action == Action::Redraw && before.stimulusType == 2);
    std::vector<int> order = stereogram ? std::vector<int>{2, 3, 7, 8, 1, 9, 12, 13, 14} : std::vector<int>{9, 4, 5, 10, 11};
    if (!stereogram && (before.occluderShape == 0 || before.occluderShape == 1)) order.push_back(6);

    std::optional<std::string> expectedMessage;
    for (int edit : order) {
        const std::string& text = before.fields.texts[static_cast<std::size_t>(edit - 1)];
        if (!ParseIntegerText(text)) {
            expectedMessage = "'" + text + "' は数値ではありません";
            break;
        }
    }
    const auto value = [&](int edit) { return *ParseIntegerText(before.fields.texts[static_cast<std::size_t>(edit - 1)]); };
    const std::int32_t dotSize = !expectedMessage && stereogram ? value(14) : 1;
    if (!expectedMessage && dense && dotSize == 0) expectedMessage = "0 による浮動小数点数除算";
    if (out.message != expectedMessage) Fail("error message");

    auto advanced = [&](long draws) {
        RandomState r = before.random;
        for (long i = 0; i < draws; ++i) RandomBelow(r, 2);
        return r.value;
    };

    if (out.message) {
        if (after.random.value != before.random.value) Fail("a failed action drew");
        if (dense && dotSize == 0) {
            StimulusPair cleared;
            ClearStimulus(cleared);
            if (!SamePixels(after.images, cleared)) Fail("DotSize 0 left more than a clear");
        } else if (!SamePixels(after.images, before.images)) {
            Fail("a failed action painted");
        }
        return;
    }

    if (!stereogram) {
        if (after.random.value != before.random.value) Fail("the occluder drew");
        const bool paints = before.occluderShape == 0 || before.occluderShape == 1;
        const Pixel grey = paints ? PixelFromColor(GrayColor(value(6))) : 0;
        for (int i = 0; i < kPixelCount; ++i) {
            const Pixel l = after.images.left.data()[i], r = after.images.right.data()[i];
            if (l != before.images.left.data()[i] && (!paints || l != grey)) Fail("occluder colour, left");
            if (r != before.images.right.data()[i] && (!paints || r != grey)) Fail("occluder colour, right");
        }
        return;
    }

    if (dense) {
        const long cells = CellCount(dotSize);
        const long draws = cells < 0 ? 0 : 2 * (cells + 1) * (cells + 1);
        if (after.random.value != advanced(draws)) Fail("dense draw count");
        for (const StimulusImage* image : {&after.images.left, &after.images.right})
            for (int i = 0; i < kPixelCount; ++i)
                if (!IsOneOf(image->data()[i], {kBlack, kWhite, CyanColor(255), RedColor(255)})) Fail("dense colour");
    } else {
        if (after.random.value != advanced(11552)) Fail("sparse draw count");
        for (const StimulusImage* image : {&after.images.left, &after.images.right}) {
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
    static constexpr std::int32_t kInteresting[] = {
        0, 1, -1, 2, 3, 4, 5, 7, 8, 24, 40, 120, 200, 201, 255, 256, 299, 300, 301, 599, 600, 601,
        -2, -3, -299, -300, -599, -600, -601, 1073741823, 1073741824, -1073741824, INT32_MAX, INT32_MAX - 1,
        INT32_MIN, INT32_MIN + 1, 16777344};
    const std::int32_t v = in.ConsumeBool() ? in.PickValueInArray(kInteresting) : in.ConsumeIntegral<std::int32_t>();
    char text[40];
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: std::snprintf(text, sizeof text, "%d", v); break;
    case 1: std::snprintf(text, sizeof text, "$%X", static_cast<unsigned>(v)); break;
    case 2: std::snprintf(text, sizeof text, "   0x%08x", static_cast<unsigned>(v)); break;
    default: std::snprintf(text, sizeof text, "%+012d", v); break;
    }
    return text;
}

void Act(Action action, World& w) {
    const World before = w;
    Outcome out = Run(action, w);
    if (out.seconds > g_bound) {
        // Preemption or a page fault can stretch one run: take the best of three.
        for (int retry = 0; retry < 2 && out.seconds > g_bound; ++retry) {
            World again = before;
            out.seconds = std::min(out.seconds, Run(action, again).seconds);
        }
        if (out.seconds > g_bound) {
            std::fprintf(stderr, "action %d took %.2f ms, bound %.2f ms\n", static_cast<int>(action), out.seconds * 1e3,
                         g_bound * 1e3);
            Fail("time bound");
        }
    }
    Check(action, before, w, out);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Calibrate();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    static World* const world = new World;  // allocated once; each input starts afresh
    World& w = *world;
    w = World();
    w.random.value = in.ConsumeIntegral<std::uint32_t>();
    int actions = 0;
    while (in.remaining_bytes() > 0 && actions < 6) {
        switch (in.ConsumeIntegralInRange(0, 9)) {
        case 0: w.fields.texts[in.ConsumeIntegralInRange(0, kFieldCount - 1)] = in.ConsumeRandomLengthString(80); break;
        case 1: w.fields.texts[in.ConsumeIntegralInRange(0, kFieldCount - 1)] = NumberText(in); break;
        case 2: w.stimulusType = in.ConsumeBool() ? in.ConsumeIntegralInRange(-1, 3) : in.ConsumeIntegral<int>(); break;
        case 3: w.occluderShape = in.ConsumeBool() ? in.ConsumeIntegralInRange(-1, 2) : in.ConsumeIntegral<int>(); break;
        case 4: w.random.value = in.ConsumeIntegral<std::uint32_t>(); break;
        case 5: Act(Action::Dense, w), ++actions; break;
        case 6: Act(Action::Sparse, w), ++actions; break;
        case 7: Act(Action::Occluder, w), ++actions; break;
        default: Act(Action::Redraw, w), ++actions; break;
        }
    }
    return 0;
}
