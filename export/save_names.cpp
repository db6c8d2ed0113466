#include "save_names.h"

#include "export/bmp_encoder.h"

namespace stereopair {

void SaveNames::save(ImageSide side, const StimulusImage& image, SaveDialogs& dialogs) {
    if (name(side).empty()) {
        saveAs(side, image, dialogs);
        return;
    }
    WriteFileReplacing(name(side), EncodeBmp(image), writeSome_);
}

void SaveNames::saveAs(ImageSide side, const StimulusImage& image, SaveDialogs& dialogs) {
    const auto chosen = dialogs.askFileName(side, name(side));
    if (!chosen || chosen->empty()) return;
    // Remembered before writing, so a failed write is retried by the next plain save without asking.
    nameOf(side) = *chosen;
    save(side, image, dialogs);
}

}  // namespace stereopair
