#include "session.h"

#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace stereopair {

namespace {

template <typename Item>
void CheckItem(Item item, const SelectionGroup& group) {
    const int number = ItemNumber(item);
    if (number < 0 || number >= group.itemCount)
        throw std::invalid_argument(ItemOutOfRangeMessage(group, std::to_string(number)));
}

// Whether the images still hold what draw-rds painted when it left `truth`:
// a painter that failed may have painted part of its pair, or nothing.
bool HoldsRdsPair(const StimulusPair& pair, const RdsTruth& truth, const RdsParams& params) {
    const rds::GammaTable table(params.gamma, params.gammaExponent);
    const std::size_t count = static_cast<std::size_t>(truth.side) * static_cast<std::size_t>(truth.side);
    for (const auto& [image, luminance] :
         {std::pair{&pair.left, &truth.luminanceLeft}, std::pair{&pair.right, &truth.luminanceRight}}) {
        if (image->side() != truth.side || luminance->size() != count) return false;
        const Pixel* pixels = image->data();
        for (std::size_t i = 0; i < count; ++i)
            if (pixels[i] != PixelFromColor(GrayColor(table.code((*luminance)[i])))) return false;
    }
    return true;
}

}  // namespace

// A failed action, not a fault: a front end's run may hold a map's token
// before that front end writes maps.
void ImageSaver::saveMap(std::span<const float>, int, const std::string& fileName) {
    throw ActionError(ErrorKind::CannotCreate,
                      "draw-rds's maps are not saved from here; " + PrintableText(fileName) + " was not written");
}

RdsNotPaintedError::RdsNotPaintedError()
    : ActionError(ErrorKind::NotPainted, "the images were not painted by draw-rds") {}

Session::Session(ImageSaver* saver) : saver_(saver) {}

Session::Session(SessionState state, ImageSaver* saver) : state_(std::move(state)), saver_(saver) {}

Session::Session(const Session& other, ImageSaver* saver) : FieldSource(), state_(other.state_), saver_(saver) {}

// Taking a state is then a move, which cannot fail half-way.
static_assert(std::is_nothrow_move_assignable_v<SessionState>);

void Session::restore(const SessionState& state) {
    SessionState copy(state);
    state_ = std::move(copy);
}

bool Session::activate() {
    if (state_.activated) return false;
    state_.activated = true;
    paintOver([&] { drawJulesz(*this, state_.pair, state_.random, scratch_, state_.options); });
    return true;
}

void Session::apply(const Step& step) {
    std::visit(
        [this](const auto& s) {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, SetField>) setField(s.field, s.text);
            else if constexpr (std::is_same_v<T, SelectType>) selectType(s.item);
            else if constexpr (std::is_same_v<T, SelectOccluder>) selectOccluder(s.item);
            else if constexpr (std::is_same_v<T, Press>) press(s);
            else if constexpr (std::is_same_v<T, SaveImage>) save(s.side, s.fileName);
            else if constexpr (std::is_same_v<T, SetRandomState>) setRandomState(s.value);
            else if constexpr (std::is_same_v<T, SetOption>) setOption(s.option, s.value);
            else if constexpr (std::is_same_v<T, DrawRds>) drawRds();
            else if constexpr (std::is_same_v<T, SetRdsValue>) setRdsOption(s.option, s.text);
            else saveRdsMap(s.map, s.side, s.fileName);
        },
        step);
}

void Session::setField(Field field, std::string text) { state_.fields[FieldIndex(field)] = std::move(text); }

void Session::selectType(StimulusType item) {
    CheckItem(item, kTypeGroup);
    if (item == state_.stimulusType) return;
    act(SelectType{item}, [&] {
        state_.stimulusType = item;
        redrawByType();
    });
}

// The occluder's group redraws the stereogram too, never the occluder.
void Session::selectOccluder(OccluderShape item) {
    CheckItem(item, kOccluderGroup);
    if (item == state_.occluderShape) return;
    act(SelectOccluder{item}, [&] {
        state_.occluderShape = item;
        redrawByType();
    });
}

void Session::setStimulusType(StimulusType item) {
    CheckItem(item, kTypeGroup);
    state_.stimulusType = item;
}

void Session::setOccluderShape(OccluderShape item) {
    CheckItem(item, kOccluderGroup);
    state_.occluderShape = item;
}

void Session::press(Press button) {
    act(button, [&] {
        switch (button) {
        case Press::DrawJulesz:
            paintOver([&] { drawJulesz(*this, state_.pair, state_.random, scratch_, state_.options); });
            break;
        case Press::DrawSparse:
            paintOver(
                [&] { drawSparse(*this, state_.stimulusType, state_.pair, state_.random, scratch_, state_.options); });
            break;
        case Press::DrawOccluder:
            paintOver([&] { drawOccluder(*this, state_.occluderShape, state_.pair, state_.options); });
            break;
        case Press::DrawAll: redrawByType(); break;
        }
    });
}

void Session::save(ImageSide side, const std::string& fileName) {
    if (!saver_) throw std::logic_error("this session has nothing to save images with");
    act(SaveImage{side, fileName}, [&] { saver_->save(state_.pair[side], fileName); });
}

void Session::setRandomState(std::uint32_t value) {
    act(SetRandomState{value}, [&] { state_.random.value = value; });
}

void Session::setOption(Option option, OptionValue value) {
    if (!OptionValueAllowed(option, value))
        throw std::invalid_argument(std::string(OptionName(option)) + " is " + OptionValuesText(OptionInfo(option)) +
                                    ", not " + std::to_string(value));
    if (state_.options.value(option) == value) return;
    if (option != Option::ImageSize) {
        act(SetOption{option, value}, [&] { state_.options.set(option, value); });
        return;
    }
    // The new pair is made whole before anything changes, so a size there is
    // no memory for leaves the session as it was, its record included. As the
    // window's bitmaps come into being: white, with the painting state they
    // start with.
    StimulusPair fresh{StimulusImage(value), StimulusImage(value)};
    for (StimulusImage* image : {&fresh.left, &fresh.right}) image->setPaintingState({.created = true});
    act(SetOption{option, value}, [&] {
        state_.options.set(option, value);
        state_.pair = std::move(fresh);
        forgetRds();
    });
}

void Session::setRdsOption(RdsOption option, std::string_view text) {
    RdsParams params = state_.rds;
    if (auto whyNot = SetRdsOption(params, option, text)) throw std::invalid_argument(*whyNot);
    setRdsStep({option, FormatRdsOption(params, option)});
}

void Session::setRdsOptionNumber(RdsOption option, double value) {
    RdsParams params = state_.rds;
    if (auto whyNot = SetRdsOptionNumber(params, option, value)) throw std::invalid_argument(*whyNot);
    setRdsStep({option, FormatRdsOption(params, option)});
}

void Session::setRdsOptionWhole(RdsOption option, std::uint64_t value) { setRdsOption(option, std::to_string(value)); }

// `step.text` is already the canonical text of an allowed value.
void Session::setRdsStep(SetRdsValue step) {
    if (FormatRdsOption(state_.rds, step.option) == step.text) return;
    RdsParams params = state_.rds;
    (void)SetRdsOption(params, step.option, step.text);
    act(step, [&] { state_.rds = params; });
}

void Session::drawRds() {
    // The maps get their memory before anything is told or painted, and the
    // painter refuses before it paints, so a failing allocation or a refusal
    // leaves everything as it was.
    auto truth = std::make_shared<RdsTruth>();
    const auto count =
        static_cast<std::size_t>(state_.pair.left.side()) * static_cast<std::size_t>(state_.pair.left.side());
    for (std::vector<float>* map :
         {&truth->luminanceLeft, &truth->luminanceRight, &truth->disparityLeft, &truth->disparityRight})
        map->reserve(count);
    act(DrawRds{}, [&] {
        // As for any painter: one that fails part-way has changed the images,
        // and the maps of the pair before are no longer theirs.
        paintOver([&] { PaintRds(state_.rds, state_.pair, *truth); });
        state_.rdsPainted = state_.rds;
        state_.rdsTruth = std::move(truth);
    });
}

std::shared_ptr<const RdsTruth> Session::rdsTruth() {
    if (!state_.rdsPainted) throw RdsNotPaintedError();
    if (!state_.rdsTruth || state_.rdsTruth->side != state_.pair.left.side()) {
        // The painter is pure: painting again what the images hold gives their maps.
        StimulusPair scratch{StimulusImage(state_.pair.left.side()), StimulusImage(state_.pair.right.side())};
        auto truth = std::make_shared<RdsTruth>();
        try {
            PaintRds(*state_.rdsPainted, scratch, *truth);
        } catch (const RdsRefusal&) {
            // A state put together by hand: options that paint no pair of this size painted none.
            throw RdsNotPaintedError();
        }
        state_.rdsTruth = std::move(truth);
    }
    return state_.rdsTruth;
}

void Session::saveRdsMap(RdsMap map, ImageSide side, const std::string& fileName) {
    if (!saver_) throw std::logic_error("this session has nothing to save images with");
    act(SaveRdsMap{map, side, fileName}, [&] {
        const std::shared_ptr<const RdsTruth> truth = rdsTruth();
        const bool left = side == ImageSide::Left;
        const std::vector<float>& values = map == RdsMap::Luminance
                                               ? (left ? truth->luminanceLeft : truth->luminanceRight)
                                               : (left ? truth->disparityLeft : truth->disparityRight);
        saver_->saveMap(values, truth->side, fileName);
    });
}

void Session::forgetRds() noexcept {
    state_.rdsPainted.reset();
    state_.rdsTruth.reset();
}

template <typename Body>
void Session::act(const Step& action, Body&& body) {
    if (observer_) observer_->beforeAction(*this, action);
    try {
        body();
    } catch (const ActionError& error) {
        if (observer_) observer_->actionFailed(*this, action, error);
        throw;
    } catch (const std::bad_alloc&) {
        // Told, else a record would hold the action as if it ran.
        if (observer_) observer_->actionAborted(*this, action, "out of memory");
        throw;
    } catch (const std::exception& error) {
        if (observer_) observer_->actionAborted(*this, action, error.what());
        throw;
    }
}

void Session::redrawByType() {
    paintOver([&] {
        if (state_.stimulusType == StimulusType::CaptureJulesz)
            drawJulesz(*this, state_.pair, state_.random, scratch_, state_.options);
        else drawSparse(*this, state_.stimulusType, state_.pair, state_.random, scratch_, state_.options);
    });
}

// The maps go as another painter starts; one that fails before it has
// changed a pixel leaves them, as it leaves the images.
template <typename Paint>
void Session::paintOver(Paint&& paint) {
    std::optional<RdsParams> painted = std::exchange(state_.rdsPainted, std::nullopt);
    std::shared_ptr<const RdsTruth> truth = std::move(state_.rdsTruth);
    try {
        paint();
    } catch (...) {
        if (painted && truth && HoldsRdsPair(state_.pair, *truth, *painted)) {
            state_.rdsPainted = std::move(painted);
            state_.rdsTruth = std::move(truth);
        }
        throw;
    }
}

}  // namespace stereopair
