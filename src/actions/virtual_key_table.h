#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zembrix::actions {

// One key of a US layout: its Windows virtual-key code (what Zembrix.bin stores), whether it is the
// extended variant (right Ctrl, arrows, ...), the name the "Command" box shows, and its X11 keysym.
struct VirtualKey {
    int32_t code = 0;
    bool extended = false;
    std::string name;
    unsigned long keysym = 0;  // X11 KeySym; 0 when the key has none
};

// The key for an X11 keysym as the keyboard reports it (left and right keys differ here).
std::optional<VirtualKey> VirtualKeyFromKeysym(unsigned long keysym);
// The keysym to send for a stored code (the non-extended variant when there are two); 0 if none.
unsigned long KeysymForVirtualKey(int32_t code);

}  // namespace zembrix::actions
