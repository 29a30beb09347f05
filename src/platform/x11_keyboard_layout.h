#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/keyboard_layout.h"

typedef struct _XDisplay Display;

namespace zembrix::platform {

// Fresh reads of the server's keymap (Xlib's own cache goes stale when the layout changes under a
// connection that reads no events). nullopt when the server has no XKB or the read fails.

// The unshifted keysym of every keycode in the active layout group.
std::optional<KeyboardLayout> ReadKeyboardLayout(Display* display);

// A keycode carrying `keysym` at any level of any group, the active group's first.
std::optional<uint8_t> FindKeycodeCarrying(Display* display, unsigned long keysym);

// Every keysym a keycode carries, in all groups and levels.
std::vector<unsigned long> KeysymsOfKeycode(Display* display, uint8_t keycode);

// A keycode that carries nothing, free to be bound for a moment (from the top, as spare keycodes
// sit there).
std::optional<uint8_t> FindSpareKeycode(Display* display);

}  // namespace zembrix::platform
