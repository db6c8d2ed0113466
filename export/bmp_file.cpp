#include "export/bmp_file.h"

#include "bmp/bmp_encoder.h"

namespace stereopair {

void BmpFileSaver::save(const StimulusImage& image, const std::string& fileName) {
    // Row by row, never the whole file in memory; a picture saved in place
    // is no picture until the rest of it is on disk.
    const ByteSource rows = [&image](std::size_t offset, std::span<std::uint8_t> into) {
        BmpBytesAt(image, offset, into);
    };
    WriteFileReplacing(fileName, BmpFileSize(image.side()), rows, kBmpHeaderSize, writeSome_);
}

}  // namespace stereopair
