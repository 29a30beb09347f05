#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zembrix::actions {

// A system-wide key combination for cycling the active group, as Zembrix.ini stores it:
// modifier names and one key name joined by "+", e.g. "Ctrl+Alt+F9".
struct HotKeyCombination {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool super = false;
    int32_t virtualKey = 0;  // the key, by its Windows virtual-key code

    bool operator==(const HotKeyCombination&) const = default;
};

inline constexpr const char* kDefaultNextGroupHotKey = "Ctrl+Alt+F9";
inline constexpr const char* kDefaultPreviousGroupHotKey = "Ctrl+Alt+F10";

// The offers of the Settings page, the default first. Ctrl+Alt+F<n> is a console switch on a stock
// X keymap; the others reach programs there.
const std::vector<std::string>& NextGroupHotKeyChoices();
const std::vector<std::string>& PreviousGroupHotKeyChoices();

// Parses "Ctrl+Alt+F9" (names in any case, blanks around "+" allowed, "Win" for "Super"). nullopt
// for an unknown name, no key, two keys, or a key without a modifier (that would take the key
// from every program).
std::optional<HotKeyCombination> ParseHotKeyCombination(std::string_view text);

// The stored text of a combination: "Ctrl+Alt+Page Down".
std::string HotKeyCombinationText(const HotKeyCombination& combination);

// The combination in the notation of the XDG shortcuts (the desktop portal's triggers): modifier
// names CTRL, ALT, SHIFT, LOGO and the key's keysym name, e.g. "CTRL+ALT+Next"; empty when the key
// has no keysym.
std::string XdgShortcutTrigger(const HotKeyCombination& combination);

}  // namespace zembrix::actions
