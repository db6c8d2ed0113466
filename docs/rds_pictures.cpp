// Paints the pairs of docs/rds.md: each picture is one set of rds options,
// written as two BMP files (left, right) for docs/bmp_pair_to_png.py. A map
// picture shows the two eyes' ground-truth disparity instead: the
// background mid-grey, nearer lighter, farther darker, half-occluded black.
// Usage (docs/make_rds_pictures.sh builds and runs it): rds_pictures OUT_DIR
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "export/bmp_encoder.h"
#include "stimulus/rds.h"
#include "stimulus/rds_options.h"

namespace {

using namespace stereopair;

// One row of the table in main; its name becomes the stem of both file names.
struct Picture {
    const char* name;
    // Applied in order on top of a default RdsParams, so an empty list paints the defaults.
    std::vector<std::pair<const char*, const char*>> options;
    bool maps = false;
};

// Binary mode keeps the library from translating bytes that happen to equal a newline. The stream
// is a temporary, so the file is closed by the end of the statement.
void Write(const std::string& path, const StimulusImage& image) {
    const auto bytes = EncodeBmp(image);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

// Expects `map` to hold side * side values, row by row from y = 0, with NaN marking a point that
// has no disparity.
StimulusImage MapImage(const std::vector<float>& map, int side, float background) {
    StimulusImage image(side);
    image.setFillColor(kWhite);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const float d = map[static_cast<std::size_t>(y) * static_cast<std::size_t>(side) + static_cast<std::size_t>(x)];
            // Grey is 128 at the background and moves 12 levels per unit of disparity: 8 below the
            // background gives 224, 8 above gives 32. The floor of 24 keeps the farthest points
            // distinct from the 0 of NaN.
            const int v = std::isnan(d) ? 0 : std::max(24, std::min(255, static_cast<int>(128 - 12 * (d - background))));
            image.fill({x, y, x + 1, y + 1}, PixelFromColor(GrayColor(v)));
        }
    return image;
}

}  // namespace

// Exits with 2 on a wrong argument count and 1 on a rejected option; pictures finished before that
// stay written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: rds_pictures OUT_DIR\n");
        return 2;
    }
    const std::string out = argv[1];
    const int side = 160;
    // Names must be ones RdsOptionFromName knows, as its result is dereferenced directly.
    const std::vector<Picture> pictures = {
        {"rds-defaults", {}},
        {"rds-lattice", {{"rds-dots", "lattice"}}},
        {"rds-round", {{"rds-dot-shape", "round"}, {"rds-dot-size", "4"}}},
        {"rds-density", {{"rds-density", "0.1"}}},
        {"rds-polarity-white", {{"rds-polarity", "white"}, {"rds-background", "0.25"}}},
        {"rds-contrast", {{"rds-contrast", "0.3"}}},
        {"rds-correlation-0", {{"rds-correlation", "0"}}},
        {"rds-correlation-minus-1", {{"rds-correlation", "-1"}}},
        {"rds-disc-nonius", {{"rds-target", "disc"}, {"rds-fixation", "nonius"}}},
        {"rds-border-cross", {{"rds-border", "12"}, {"rds-fixation", "cross"}}},
        {"rds-gamma-linear", {{"rds-gamma", "linear"}}},
        {"rds-maps-near", {{"rds-disparity", "-8"}}, true},
        {"rds-maps-far", {{"rds-disparity", "8"}}, true},
        {"rds-maps-pedestal", {{"rds-disparity", "-6"}, {"rds-background-disparity", "4"}, {"rds-target", "disc"}}, true},
    };
    for (const Picture& picture : pictures) {
        // Fresh for each picture, so no option carries over to the next.
        RdsParams params;
        for (const auto& [name, value] : picture.options) {
            if (const auto why = SetRdsOption(params, *RdsOptionFromName(name), value)) {
                std::fprintf(stderr, "%s\n", why->c_str());
                return 1;
            }
        }
        StimulusPair images{StimulusImage(side), StimulusImage(side)};
        RdsTruth truth;
        PaintRds(params, images, truth);
        const std::string base = out + "/" + picture.name;
        if (picture.maps) {
            // Read after the options are applied: rds-maps-pedestal moves the background to 4, and
            // subtracting it keeps that background at 128.
            const auto background = static_cast<float>(params.backgroundDisparity);
            Write(base + "-left.bmp", MapImage(truth.disparityLeft, side, background));
            Write(base + "-right.bmp", MapImage(truth.disparityRight, side, background));
        } else {
            Write(base + "-left.bmp", images.left);
            Write(base + "-right.bmp", images.right);
        }
        // Prints the picture with its options, such as "rds-round rds-dot-shape=round
        // rds-dot-size=4".
        std::string tokens;
        for (const auto& [name, value] : picture.options) tokens += std::string(" ") + name + "=" + value;
        std::printf("%s%s\n", picture.name, tokens.c_str());
    }
    return 0;
}
