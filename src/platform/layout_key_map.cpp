/*
 * Translates between X keycodes and the virtual-key codes the program stores, working only from a
 * KeyboardLayout snapshot of unshifted keysyms. VirtualKeyForKeycode decides a pressed key by
 * trying, in order, whether it types a Latin letter, whether it sits at a fixed digit or
 * punctuation place, whether it sits at a US letter place, and finally its keysym.
 * KeycodeForVirtualKey runs the same rules backwards and reuses VirtualKeyForKeycode for OEM 8, so
 * both directions pick the same key. KeyCapText turns a keysym into the upper-cased text used as a
 * key's name.
 */
#include "platform/layout_key_map.h"

#include <X11/keysym.h>

#include <algorithm>
#include <iterator>

namespace zembrix::platform {
namespace {

// Pairs an evdev keycode with the virtual-key code recorded for it; the tables below are searched
// linearly in both directions.
struct PlacedKey {
    uint8_t keycode;
    int32_t code;
};

// The keys whose code is their place: the top row's digits, the US punctuation keys and the
// extra key beside the left Shift.
constexpr PlacedKey kPlacedKeys[] = {
    {10, 0x31}, {11, 0x32}, {12, 0x33}, {13, 0x34}, {14, 0x35}, {15, 0x36}, {16, 0x37}, {17, 0x38},
    {18, 0x39}, {19, 0x30}, {20, 0xBD}, {21, 0xBB}, {34, 0xDB}, {35, 0xDD}, {47, 0xBA}, {48, 0xDE},
    {49, 0xC0}, {51, 0xDC}, {59, 0xBC}, {60, 0xBE}, {61, 0xBF}, {94, 0xE2},
};

// The US letter at each letter place.
constexpr PlacedKey kLetterPlaces[] = {
    {24, 'Q'}, {25, 'W'}, {26, 'E'}, {27, 'R'}, {28, 'T'}, {29, 'Y'}, {30, 'U'}, {31, 'I'}, {32, 'O'},
    {33, 'P'}, {38, 'A'}, {39, 'S'}, {40, 'D'}, {41, 'F'}, {42, 'G'}, {43, 'H'}, {44, 'J'}, {45, 'K'},
    {46, 'L'}, {52, 'Z'}, {53, 'X'}, {54, 'C'}, {55, 'V'}, {56, 'B'}, {57, 'N'}, {58, 'M'},
};

// The code for a key at a US letter place that types something other than a letter while another
// key of the layout types that letter.
constexpr int32_t kVkOem8 = 0xDF;

// Returns the first entry of `table` with this keycode, or nullptr; no keycode appears twice in
// either table.
const PlacedKey* FindByKeycode(const auto& table, uint8_t keycode) {
    auto found = std::find_if(std::begin(table), std::end(table),
                              [keycode](const PlacedKey& key) { return key.keycode == keycode; });
    return found == std::end(table) ? nullptr : &*found;
}

// Returns the first entry of `table` with this code, or nullptr; kLetterPlaces holds all 26
// letters, so a lookup there by 'A' to 'Z' always finds one.
const PlacedKey* FindByCode(const auto& table, int32_t code) {
    auto found = std::find_if(std::begin(table), std::end(table),
                              [code](const PlacedKey& key) { return key.code == code; });
    return found == std::end(table) ? nullptr : &*found;
}

// The letter code a keysym types, 0 when it is not a Latin letter.
int32_t LetterCode(unsigned long keysym) {
    // Lower-case keysyms fold to upper case, so XK_q types the code 'Q', the same as XK_Q.
    if (keysym >= XK_a && keysym <= XK_z) return static_cast<int32_t>('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z) return static_cast<int32_t>(keysym);
    return 0;
}

// Returns the lowest keycode, from 8 (the first X keycode), whose unshifted keysym is `letter` in
// either case; nullopt when the layout types no such letter unshifted.
std::optional<uint8_t> KeycodeTypingLetter(const KeyboardLayout& layout, int32_t letter) {
    for (size_t keycode = 8; keycode < layout.unshifted.size(); ++keycode) {
        if (LetterCode(layout.unshifted[keycode]) == letter) return static_cast<uint8_t>(keycode);
    }
    return std::nullopt;
}

// Encodes one code point as 1 to 4 UTF-8 bytes; for example U+00DC gives 0xC3 0x9C, from 0xDC >> 6
// = 3 under 0xC0 and 0xDC & 0x3F = 0x1C under 0x80.
std::string Utf8(char32_t ch) {
    std::string text;
    if (ch < 0x80) {
        text += static_cast<char>(ch);
    } else if (ch < 0x800) {
        text += static_cast<char>(0xC0 | (ch >> 6));
        text += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        text += static_cast<char>(0xE0 | (ch >> 12));
        text += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (ch >> 18));
        text += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (ch & 0x3F));
    }
    return text;
}

// The accent a dead key puts on the next letter, as its key cap shows it.
char32_t DeadKeyCharacter(unsigned long keysym) {
    switch (keysym) {
        case XK_dead_grave:
            return U'`';
        case XK_dead_acute:
            return U'\u00B4';
        case XK_dead_circumflex:
            return U'^';
        case XK_dead_tilde:
            return U'~';
        case XK_dead_diaeresis:
            return U'\u00A8';
        case XK_dead_abovering:
            return U'\u00B0';
        case XK_dead_cedilla:
            return U'\u00B8';
        case XK_dead_caron:
            return U'\u02C7';
        case XK_dead_macron:
            return U'\u00AF';
        default:
            return 0;
    }
}

// Upper-cases ASCII letters and the Latin-1 small letters 0xE0 to 0xFE by subtracting 0x20, so
// 0xFC ü becomes 0xDC Ü; 0xF7, the division sign, and 0xFF, whose capital lies outside Latin-1,
// stay as they are.
char32_t UpperLatin1(char32_t ch) {
    if (ch >= U'a' && ch <= U'z') return ch - 0x20;
    if (ch >= 0xE0 && ch <= 0xFE && ch != 0xF7) return ch - 0x20;
    return ch;
}

// Names a key by what it types on this layout, falling back to the table's name for the code when
// KeyCapText finds nothing printable.
VirtualKey NamedFromLayout(int32_t code, unsigned long keysym) {
    std::string name = KeyCapText(keysym);
    if (name.empty()) name = KeyNameForVirtualKey(code);
    return {code, false, name, keysym};
}

}  // namespace

std::string KeyCapText(unsigned long keysym) {
    char32_t ch = 0;
    // ASCII and Latin-1 keysyms equal their code points; the space (0x20) and the no-break space
    // (0xA0) fall outside these ranges, so they get no text.
    if ((keysym >= 0x21 && keysym <= 0x7E) || (keysym >= 0xA1 && keysym <= 0xFF)) {
        ch = UpperLatin1(static_cast<char32_t>(keysym));
    } else if (keysym >= 0x20A0 && keysym <= 0x20AC) {
        ch = static_cast<char32_t>(keysym);  // the currency signs (€, ₣, ...) keep their code point
    } else if ((keysym & 0xFF000000UL) == 0x01000000UL) {
        ch = static_cast<char32_t>(keysym & 0x00FFFFFFUL);
    } else {
        ch = DeadKeyCharacter(keysym);
    }
    // A zero means no case matched. The 24-bit case can give a value above 0x10FFFF, which UTF-8
    // cannot encode.
    if (ch == 0 || ch > 0x10FFFF) return {};
    return Utf8(ch);
}

std::optional<VirtualKey> VirtualKeyForKeycode(const KeyboardLayout& layout, uint8_t keycode) {
    const unsigned long keysym = layout.unshifted[keycode];
    // A keycode with no keysym in the active group records nothing.
    if (keysym == 0) return std::nullopt;
    // A key that types a Latin letter is that letter wherever it sits, so a layout that moves
    // letters records the letter actually typed.
    if (int32_t letter = LetterCode(keysym))
        return VirtualKey{letter, false, std::string(1, char(letter)), keysym};
    if (const PlacedKey* placed = FindByKeycode(kPlacedKeys, keycode)) {
        // Top-row keys keep their digit name even where the layout types a symbol there unshifted.
        if (placed->code >= '0' && placed->code <= '9') {
            return VirtualKey{placed->code, false, std::string(1, char(placed->code)), keysym};
        }
        return NamedFromLayout(placed->code, keysym);
    }
    // At a US letter place, the key counts as the US letter only while no key of the layout types
    // that letter. Otherwise the letter already lives on another key, and this key becomes OEM 8,
    // named by what it types: for example, a comma at the US 'M' place while another key types M.
    if (const PlacedKey* place = FindByKeycode(kLetterPlaces, keycode)) {
        // A layout without Latin letters keeps the letters at their US places.
        if (!KeycodeTypingLetter(layout, place->code)) {
            return VirtualKey{place->code, false, std::string(1, char(place->code)), keysym};
        }
        return NamedFromLayout(kVkOem8, keysym);
    }
    // Function, navigation, keypad and other keys are decided by their keysym alone.
    return VirtualKeyFromKeysym(keysym);
}

// Reverses VirtualKeyForKeycode for the same layout; it returns only keys that carry some
// unshifted keysym.
std::optional<uint8_t> KeycodeForVirtualKey(const KeyboardLayout& layout, int32_t code) {
    // A fixed place counts only while its key types something on this layout.
    auto carried = [&layout](uint8_t keycode) -> std::optional<uint8_t> {
        if (layout.unshifted[keycode] == 0) return std::nullopt;
        return keycode;
    };
    if (code >= 'A' && code <= 'Z') {
        // Prefers the key that actually types the letter. Only when none does, it falls back to
        // the letter's US place.
        if (auto typing = KeycodeTypingLetter(layout, code)) return typing;
        return carried(FindByCode(kLetterPlaces, code)->keycode);
    }
    if (const PlacedKey* placed = FindByCode(kPlacedKeys, code)) return carried(placed->keycode);
    // OEM 8 has no fixed place: it takes the first letter place, in kLetterPlaces order, that
    // VirtualKeyForKeycode names OEM 8, so recording and sending agree.
    if (code == kVkOem8) {
        for (const PlacedKey& place : kLetterPlaces) {
            auto key = VirtualKeyForKeycode(layout, place.keycode);
            if (key && key->code == kVkOem8) return place.keycode;
        }
        return std::nullopt;
    }
    // Any other code goes through its keysym and is sent from the lowest keycode that carries that
    // keysym unshifted.
    const unsigned long keysym = KeysymForVirtualKey(code);
    if (keysym == 0) return std::nullopt;
    for (size_t keycode = 8; keycode < layout.unshifted.size(); ++keycode) {
        if (layout.unshifted[keycode] == keysym) return static_cast<uint8_t>(keycode);
    }
    return std::nullopt;
}

}  // namespace zembrix::platform
