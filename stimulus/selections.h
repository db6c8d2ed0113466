#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace stereopair {

// The items of the "type" group, numbered as the group lists them.
enum class StimulusType { PhantomSparse = 0, CaptureSparse = 1, CaptureJulesz = 2 };
// The items of the "occluder" group.
enum class OccluderShape { Rectangle = 0, Diamond = 1 };

inline constexpr StimulusType kDefaultStimulusType = StimulusType::CaptureJulesz;
inline constexpr OccluderShape kDefaultOccluderShape = OccluderShape::Rectangle;

// A radio group as the window shows it: its caption (also its token's name)
// and its items' captions, in order.
struct SelectionGroup {
    std::string_view caption;
    std::array<std::string_view, 3> items;
    int itemCount;
};
inline constexpr SelectionGroup kTypeGroup{"type", {"phantom (sparse)", "capture (sparse)", "capture (Julesz)"}, 3};
inline constexpr SelectionGroup kOccluderGroup{"occluder", {"rectangle", "diamond"}, 2};

constexpr int ItemNumber(StimulusType type) { return static_cast<int>(type); }
constexpr int ItemNumber(OccluderShape shape) { return static_cast<int>(shape); }

// The item of that number, or nothing when the group has none.
constexpr std::optional<StimulusType> StimulusTypeFromItem(long long item) {
    if (item < 0 || item >= kTypeGroup.itemCount) return std::nullopt;
    return static_cast<StimulusType>(item);
}
constexpr std::optional<OccluderShape> OccluderShapeFromItem(long long item) {
    if (item < 0 || item >= kOccluderGroup.itemCount) return std::nullopt;
    return static_cast<OccluderShape>(item);
}

// `item 3 of "type" is not 0 to 2`: `item` as the caller wrote it.
std::string ItemOutOfRangeMessage(const SelectionGroup& group, std::string_view item);

}  // namespace stereopair
