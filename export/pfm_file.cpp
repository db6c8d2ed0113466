/*
 * Encodes a square map whole in memory first, so mismatched sizes throw before the writer is
 * called.
 */
#include "export/pfm_file.h"

#include "export/pfm_encoder.h"

namespace stereopair {

void BmpAndPfmFileSaver::saveMap(std::span<const float> values, int side, const std::string& fileName) {
    WriteFileReplacing(fileName, EncodePfm(values, side, side), PfmHeaderSize(side, side), writeSome_);
}

}  // namespace stereopair
