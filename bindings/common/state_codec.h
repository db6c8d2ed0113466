#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "session/session.h"

namespace stereopair::bindings {

// A session's whole state as plain values, to save and load it: Python's
// pickle holds it as a dict of those values, the other front ends as the
// bytes EncodeState writes. Both carry the same entries, under the same
// format number, and both are read back through the checks here, so a
// state from anywhere is taken up only when it is one a session could hold.
inline constexpr int kStateFormat = 1;

std::string_view PenStyleName(PenStyle style);  // "solid", "none"
std::optional<PenStyle> PenStyleFromName(std::string_view name);

// An image's RGB bytes (3 per pixel), as the arrays and saved states hold them.
std::size_t RgbBytes(const StimulusImage& image);

// `rgb` as the pixels of `image`, refused (StateImageBytes, naming `where`)
// unless it holds exactly the image's bytes.
void TakeRgb(StimulusImage& image, std::span<const std::uint8_t> rgb, std::string_view where);

// The state as bytes, and back. A value that no session could hold, bytes
// cut short or added to, or another format is refused (Refused) naming
// `className`, and nothing is made.
std::vector<std::uint8_t> EncodeState(const SessionState& state);
SessionState DecodeState(std::span<const std::uint8_t> bytes, std::string_view className);

}  // namespace stereopair::bindings
