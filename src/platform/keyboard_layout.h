#pragma once

#include <array>

namespace zembrix::platform {

// The keyboard as the active layout group has it: for each keycode the keysym of its first
// (unshifted) level, 0 where the key types nothing. A plain snapshot, so the key mapping can be
// worked out and tested without a display.
struct KeyboardLayout {
    std::array<unsigned long, 256> unshifted{};
};

}  // namespace zembrix::platform
