// Turns an `xwd` screen dump into a PNG, for screenshots of the window.
#include <QImage>
#include <QRect>
#include <cstdio>
#include <string>
#include <fstream>
#include <iostream>
#include <iterator>

#include "xwd_image.h"

// Checks the arguments, parses the whole dump, copies its pixels into an image, cuts out the crop
// if one was asked for and saves the result. It exits with 2 for wrong arguments and 1 when
// reading or writing fails.
int main(int argc, char** argv) {
    QRect crop;
    if (argc == 5 && std::string(argv[3]) == "--crop") {
        int x = 0, y = 0, w = 0, h = 0;
        if (std::sscanf(argv[4], "%d,%d,%d,%d", &x, &y, &w, &h) == 4) crop = QRect(x, y, w, h);
    }
    // A crop that does not parse leaves the rectangle null and ends here, as does 0,0,0,0.
    if ((argc != 3 && argc != 5) || (argc == 5 && crop.isNull())) {
        std::cerr << "usage: xwd-to-png DUMP.xwd OUT.png [--crop X,Y,W,H]\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    // A file that cannot be opened gives no bytes, which ParseXwd refuses as too short.
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    std::string why;
    const auto dump = ParseXwd(bytes, &why);
    if (!dump) {
        std::cerr << "xwd-to-png: " << argv[1] << ": " << why << "\n";
        return 1;
    }
    QImage image(dump->width, dump->height, QImage::Format_RGB32);
    for (int y = 0; y < dump->height; ++y)
        for (int x = 0; x < dump->width; ++x) image.setPixel(x, y, 0xFF000000u | dump->at(x, y));
    if (!crop.isNull()) image = image.copy(crop);
    if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::cerr << "xwd-to-png: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
