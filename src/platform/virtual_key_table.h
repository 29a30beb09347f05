#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zembrix::platform {

// One key of a US layout: its Windows virtual-key code (what Zembrix.bin stores), whether it is the
// extended variant (right Ctrl, arrows, ...), the name the "Command" box shows, and its X11 keysym.
struct VirtualKey {
    int32_t code = 0;
    bool extended = false;
    std::string name;
    unsigned long keysym = 0;  // X11 KeySym; 0 when the key has none
};

// The key for an X11 keysym as the keyboard reports it (left and right keys differ here). Shifted
// symbols of the US layout (A, !, ...) give their key.
std::optional<VirtualKey> VirtualKeyFromKeysym(unsigned long keysym);
// The keysym to send for a stored code; 0 if none. Where a code has two keys, the one an
// application takes the code for: the left modifier, the dedicated navigation key (Page Up, not
// keypad 9), the main Enter.
unsigned long KeysymForVirtualKey(int32_t code);
// The name of a code (its extended variant when `extended`); empty for an unknown code.
std::string KeyNameForVirtualKey(int32_t code, bool extended = false);
// The code of a key name as the "Command" box shows it ("F9", "Page Down", "Volume Up"), any case,
// blanks or none ("PageDown"); nullopt for an unknown name.
std::optional<int32_t> VirtualKeyNamed(std::string_view name);

}  // namespace zembrix::platform
