#include "session.h"

#include "bmp/bmp_encoder.h"
#include "stimulus/errors.h"

namespace stereopair::bindings {

BindingSession::BindingSession(std::unique_ptr<ImageSaver> saver)
    : saver_(std::move(saver)), session_(saver_.get()) {
    session_.activate();
}

BindingSession::BindingSession(SessionState state, std::unique_ptr<ImageSaver> saver)
    : saver_(std::move(saver)), session_(std::move(state), saver_.get()) {}

void BindingSession::run(std::span<const Step> steps) {
    act([&](Session& s) {
        for (const Step& step : steps) s.apply(step);
    });
}

void MemorySaver::save(const StimulusImage& image, const std::string& fileName) {
    // No file system takes an empty name: the file saver's creation error.
    if (fileName.empty()) throw ActionError(ErrorKind::CannotCreate, "ファイル  を作成できません");
    std::erase_if(saves_, [&](const Save& save) { return save.name == fileName; });
    saves_.push_back({fileName, EncodeBmp(image)});
}

}  // namespace stereopair::bindings
