#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/keyboard_layout.h"
#include "platform/virtual_key_table.h"

namespace zembrix::platform {

// Which key a virtual-key code stands for on the active keyboard layout, both ways, so that what
// is recorded in the "Command" box is what is later sent, on any layout:
// - a letter code is the key that types that letter (the key at the letter's US place when the
//   layout types no such letter, as on Cyrillic or Greek layouts);
// - the digit codes are the top-row keys, whatever they type unshifted;
// - the punctuation codes are the keys at the US places of those codes, named by what they type
//   on this layout ("Ü", "#", "^", ...);
// - a key at a US letter place that types no letter is "OEM 8" (0xDF);
// - every other key (function, navigation, keypad, media, ...) goes by its keysym.
// Keycodes are the X server's (evdev), whose places of the main block are fixed.

// The key recorded for a pressed keycode; nullopt for a key the table does not know.
std::optional<VirtualKey> VirtualKeyForKeycode(const KeyboardLayout& layout, uint8_t keycode);

// The keycode to press for a stored code; nullopt when no key of the layout carries it unshifted
// (the sender then looks for its keysym elsewhere or binds a spare keycode).
std::optional<uint8_t> KeycodeForVirtualKey(const KeyboardLayout& layout, int32_t code);

// What a keysym types, upper-cased as a key cap shows it ("É", "#", "^" for a dead circumflex);
// empty when it types nothing printable.
std::string KeyCapText(unsigned long keysym);

}  // namespace zembrix::platform
