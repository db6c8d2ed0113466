// Apart from session.cpp: the browser's build has no file writer.
#include "export/bmp_file.h"
#include "session.h"

namespace stereopair::bindings {

std::unique_ptr<ImageSaver> MakeFileSaver() { return std::make_unique<BmpFileSaver>(); }

}  // namespace stereopair::bindings
