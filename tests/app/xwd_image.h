#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A screen dump in the X Window Dump format, as `xwd` writes it, reduced to
// 0xRRGGBB pixels. Only the true-colour ZPixmap dumps an X server of depth 24
// gives are read; anything else is refused with a reason.
struct XwdImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;  // row by row from the top

    std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

std::optional<XwdImage> ParseXwd(const std::vector<std::uint8_t>& bytes, std::string* whyNot = nullptr);
