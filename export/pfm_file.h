#pragma once

#include <span>
#include <string>

#include "export/bmp_file.h"
#include "export/file_writer.h"

namespace stereopair {

// Saves images as BMP files and draw-rds's maps as greyscale PFM files
// (EncodePfm), both through the safe file writer, so a map's save is as
// safe, and fails with the same texts, as an image's.
class BmpAndPfmFileSaver : public BmpFileSaver {
public:
    // `writeSome` is how bytes reach the disk; tests make it fall short.
    explicit BmpAndPfmFileSaver(WriteSome writeSome = {}) : BmpFileSaver(writeSome), writeSome_(std::move(writeSome)) {}
    void saveMap(std::span<const float> values, int side, const std::string& fileName) override;

private:
    WriteSome writeSome_;
};

}  // namespace stereopair
