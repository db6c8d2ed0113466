#include "session.h"

#include "bmp/bmp_encoder.h"
#include "state_codec.h"
#include "stimulus/errors.h"

namespace stereopair::bindings {

BindingSession::BindingSession(std::unique_ptr<ImageSaver> saver)
    : saver_(std::move(saver)), session_(saver_.get()) {
    // Only a fresh session is activated; the constructor taking a stored state leaves it as given.
    session_.activate();
}

BindingSession::BindingSession(SessionState state, std::unique_ptr<ImageSaver> saver)
    : saver_(std::move(saver)), session_(std::move(state), saver_.get()) {}

void BindingSession::run(std::span<const Step> steps) {
    act([&](Session& s) {
        for (const Step& step : steps) s.apply(step);
    });
}

void BindingSession::reset() {
    act([](Session& s) {
        s.restore(SessionState());
        s.activate();
    });
}

void BindingSession::restore(SessionState state) {
    act([&](Session& s) { s.restore(std::move(state)); });
}

std::vector<std::uint8_t> BindingSession::saveState() const { return EncodeState(session_.state()); }

void MemorySaver::save(const StimulusImage& image, const std::string& fileName) {
    // No file system takes an empty name: the file saver's creation error.
    if (fileName.empty()) throw ActionError(ErrorKind::CannotCreate, "ファイル  を作成できません");
    // The new save whole, and room for it, before the old one goes: a save
    // there is no memory for keeps the one before it.
    Save fresh{fileName, EncodeBmp(image)};
    saves_.reserve(saves_.size() + 1);
    std::erase_if(saves_, [&](const Save& save) { return save.name == fileName; });
    saves_.push_back(std::move(fresh));
}

}  // namespace stereopair::bindings
