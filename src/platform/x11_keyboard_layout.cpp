/*
 * Reads the server's XKB keymap afresh for each query and answers questions about it: the
 * unshifted keysym of each key in the active group, a keycode carrying a keysym, the keysyms on
 * one keycode, and a keycode with none. ReadKeymap fetches key types and symbols for the core
 * keyboard, ActiveGroup the current group, and KeyGroup maps that group onto keys with fewer
 * groups. The deleter frees the keymap on every return.
 */
#include "platform/x11_keyboard_layout.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <memory>

namespace zembrix::platform {
namespace {

struct KeymapDeleter {
    void operator()(XkbDescPtr desc) const { XkbFreeKeyboard(desc, 0, True); }
};
using Keymap = std::unique_ptr<XkbDescRec, KeymapDeleter>;

Keymap ReadKeymap(Display* display) {
    int major = XkbMajorVersion, minor = XkbMinorVersion;
    // Fails when the Xkb library Xlib links against does not match the headers' version; then
    // nothing is read.
    if (!XkbLibraryVersion(&major, &minor)) return nullptr;
    int opcode = 0, event = 0, error = 0;
    if (!XkbQueryExtension(display, &opcode, &event, &error, &major, &minor)) return nullptr;
    return Keymap(XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd));
}

int ActiveGroup(Display* display) {
    XkbStateRec state{};
    // Group 0 when the state cannot be read.
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return 0;
    return state.group;
}

// The group a key shows in `group`: keys with fewer groups wrap round, as the server does by default.
int KeyGroup(XkbDescPtr keymap, int keycode, int group) {
    const int groups = XkbKeyNumGroups(keymap, keycode);
    // -1 for a key with no groups; e.g. active group 2 on a key with two groups shows group 0.
    return groups == 0 ? -1 : group % groups;
}

}  // namespace

std::optional<KeyboardLayout> ReadKeyboardLayout(Display* display) {
    Keymap keymap = ReadKeymap(display);
    if (!keymap) return std::nullopt;
    const int group = ActiveGroup(display);
    KeyboardLayout layout;
    for (int keycode = keymap->min_key_code; keycode <= keymap->max_key_code; ++keycode) {
        const int keyGroup = KeyGroup(keymap.get(), keycode, group);
        if (keyGroup < 0) continue;
        // Level 0 of the key's shown group is its unshifted symbol.
        layout.unshifted[keycode] = XkbKeySymEntry(keymap.get(), keycode, 0, keyGroup);
    }
    return layout;
}

std::optional<uint8_t> FindKeycodeCarrying(Display* display, unsigned long keysym) {
    Keymap keymap = ReadKeymap(display);
    if (!keymap) return std::nullopt;
    const int active = ActiveGroup(display);
    std::optional<uint8_t> elsewhere;
    for (int keycode = keymap->min_key_code; keycode <= keymap->max_key_code; ++keycode) {
        const int groups = XkbKeyNumGroups(keymap.get(), keycode);
        for (int group = 0; group < groups; ++group) {
            const int levels = XkbKeyGroupWidth(keymap.get(), keycode, group);
            for (int level = 0; level < levels; ++level) {
                if (XkbKeySymEntry(keymap.get(), keycode, level, group) != keysym) continue;
                // A hit in the group the key shows in the active group returns at once; otherwise
                // the first hit in scan order (lowest keycode, then group) is kept.
                if (group == KeyGroup(keymap.get(), keycode, active)) return static_cast<uint8_t>(keycode);
                if (!elsewhere) elsewhere = static_cast<uint8_t>(keycode);
            }
        }
    }
    return elsewhere;
}

std::vector<unsigned long> KeysymsOfKeycode(Display* display, uint8_t keycode) {
    std::vector<unsigned long> keysyms;
    Keymap keymap = ReadKeymap(display);
    if (!keymap || keycode < keymap->min_key_code || keycode > keymap->max_key_code) return keysyms;
    // The count covers every group times its width, so empty slots are NoSymbol and are left out.
    const int count = XkbKeyNumSyms(keymap.get(), keycode);
    const KeySym* syms = XkbKeySymsPtr(keymap.get(), keycode);
    for (int i = 0; i < count; ++i) {
        if (syms[i] != NoSymbol) keysyms.push_back(syms[i]);
    }
    return keysyms;
}

std::optional<uint8_t> FindSpareKeycode(Display* display) {
    Keymap keymap = ReadKeymap(display);
    if (!keymap) return std::nullopt;
    // From the highest keycode down; the first with no symbols in any group is chosen.
    for (int keycode = keymap->max_key_code; keycode >= keymap->min_key_code; --keycode) {
        if (XkbKeyNumSyms(keymap.get(), keycode) == 0) return static_cast<uint8_t>(keycode);
    }
    return std::nullopt;
}

}  // namespace zembrix::platform
