/*
 * Encodes the whole image in memory, then hands the bytes to the replacing writer.
 */
#include "export/bmp_file.h"

#include "export/bmp_encoder.h"

namespace stereopair {

void BmpFileSaver::save(const StimulusImage& image, const std::string& fileName) {
    WriteFileReplacing(fileName, EncodeBmp(image), writeSome_);
}

}  // namespace stereopair
