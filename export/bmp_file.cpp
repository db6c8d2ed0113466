#include "export/bmp_file.h"

#include "bmp/bmp_encoder.h"

namespace stereopair {

void BmpFileSaver::save(const StimulusImage& image, const std::string& fileName) {
    // A picture saved in place is no picture until the rest of it is on disk.
    WriteFileReplacing(fileName, EncodeBmp(image), kBmpHeaderSize, writeSome_);
}

}  // namespace stereopair
