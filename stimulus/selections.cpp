/*
 * Words the refusal of an item number, taking the upper limit from the group's itemCount.
 */
#include "selections.h"

namespace stereopair {

std::string ItemOutOfRangeMessage(const SelectionGroup& group, std::string_view item) {
    return "item " + std::string(item) + " of \"" + std::string(group.caption) + "\" is not 0 to " +
           std::to_string(group.itemCount - 1);
}

}  // namespace stereopair
