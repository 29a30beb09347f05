#include "actions/hot_key_combination.h"

#include <X11/Xlib.h>

#include <cctype>

#include "actions/keystroke_injector.h"
#include "platform/virtual_key_table.h"

namespace zembrix::actions {
namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Sets the modifier a name stands for; false when it is none.
bool TakeModifier(std::string_view name, HotKeyCombination& combination) {
    if (SameLetters(name, "Ctrl") || SameLetters(name, "Control")) return combination.ctrl = true;
    if (SameLetters(name, "Alt")) return combination.alt = true;
    if (SameLetters(name, "Shift")) return combination.shift = true;
    if (SameLetters(name, "Super") || SameLetters(name, "Win")) return combination.super = true;
    return false;
}

bool IsModifierKey(int32_t code) {
    return code == kVkShift || code == kVkControl || code == kVkMenu || code == kVkLeftWindows ||
           code == kVkRightWindows || (code >= 0xA0 && code <= 0xA5);
}

}  // namespace

const std::vector<std::string>& NextGroupHotKeyChoices() {
    static const std::vector<std::string> choices = {kDefaultNextGroupHotKey, "Ctrl+Alt+Page Down",
                                                     "Ctrl+Shift+F9", "Super+F9", "Ctrl+Alt+N"};
    return choices;
}

const std::vector<std::string>& PreviousGroupHotKeyChoices() {
    static const std::vector<std::string> choices = {kDefaultPreviousGroupHotKey, "Ctrl+Alt+Page Up",
                                                     "Ctrl+Shift+F10", "Super+F10", "Ctrl+Alt+P"};
    return choices;
}

std::optional<HotKeyCombination> ParseHotKeyCombination(std::string_view text) {
    HotKeyCombination combination;
    while (true) {
        const size_t plus = text.find('+');
        const std::string_view part = Trimmed(text.substr(0, plus));
        if (part.empty()) return std::nullopt;
        if (!TakeModifier(part, combination)) {
            if (combination.virtualKey != 0) return std::nullopt;
            const std::optional<int32_t> code = platform::VirtualKeyNamed(part);
            if (!code || IsModifierKey(*code)) return std::nullopt;
            combination.virtualKey = *code;
        }
        if (plus == std::string_view::npos) break;
        text.remove_prefix(plus + 1);
    }
    const bool anyModifier = combination.ctrl || combination.alt || combination.shift || combination.super;
    if (combination.virtualKey == 0 || !anyModifier) return std::nullopt;
    return combination;
}

std::string XdgShortcutTrigger(const HotKeyCombination& combination) {
    const char* key = XKeysymToString(platform::KeysymForVirtualKey(combination.virtualKey));
    if (key == nullptr) return {};
    std::string text;
    for (auto [held, name] :
         {std::pair{combination.ctrl, "CTRL+"}, std::pair{combination.alt, "ALT+"},
          std::pair{combination.shift, "SHIFT+"}, std::pair{combination.super, "LOGO+"}}) {
        if (held) text += name;
    }
    return text + key;
}

std::string HotKeyCombinationText(const HotKeyCombination& combination) {
    std::string text;
    for (auto [held, name] :
         {std::pair{combination.ctrl, "Ctrl+"}, std::pair{combination.alt, "Alt+"},
          std::pair{combination.shift, "Shift+"}, std::pair{combination.super, "Super+"}}) {
        if (held) text += name;
    }
    return text + platform::KeyNameForVirtualKey(combination.virtualKey, true);
}

}  // namespace zembrix::actions
