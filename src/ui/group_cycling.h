#pragma once

namespace zembrix::ui {

// The item the group hot keys select in a list of `count` items whose selection is `selected`
// (-1 for none); -1 when there is nothing to select. Next wraps from the last to the first,
// previous from the first to the last; without a selection both start at the first.
inline int NextGroupSelection(int count, int selected) {
    if (count <= 0) return -1;
    if (selected + 1 >= count || selected < 0) return 0;
    return selected + 1;
}

inline int PreviousGroupSelection(int count, int selected) {
    if (count <= 0) return -1;
    if (selected == 0) return count - 1;
    if (selected < 0 || selected >= count) return 0;
    return selected - 1;
}

}  // namespace zembrix::ui
