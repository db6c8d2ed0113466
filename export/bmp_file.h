#pragma once

#include <string>

#include "export/file_writer.h"
#include "session/session.h"

namespace stereopair {

// Saves an image as a BMP file through the safe file writer.
class BmpFileSaver : public ImageSaver {
public:
    // `writeSome` is how bytes reach the disk; tests make it fall short.
    explicit BmpFileSaver(WriteSome writeSome = {}) : writeSome_(std::move(writeSome)) {}
    void save(const StimulusImage& image, const std::string& fileName) override;

private:
    WriteSome writeSome_;
};

}  // namespace stereopair
