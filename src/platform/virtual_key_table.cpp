/*
 * Maps between virtual key codes, key names and X11 keysyms through one table whose rows hold a
 * code, an extended flag, a display name and a keysym. A lookup by keysym first folds uppercase
 * letters, and a list of alternate reported keysyms, onto the table's keysym, then takes the first
 * matching row. A lookup by code picks the row marked for sending, and a lookup by name compares
 * letters without case or blanks. Row order therefore matters: where a code, keysym or name
 * appears more than once, the earlier row wins.
 */
#include "platform/virtual_key_table.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <cctype>

namespace zembrix::platform {
namespace {

// Rows may share a code (a numpad key and the navigation key at the same place, told apart by
// extended) or a keysym (a modifier under both its generic and its left/right code). A row with
// keysym 0 is never found by keysym, and KeysymForVirtualKey returns 0 for it, the same as for an
// unknown code.
struct KeyRow {
    int32_t code;
    // Tells apart rows with the same code: 0x21 extended is Page Up, while 0x21 not extended is
    // Num 9.
    bool extended;
    const char* name;
    unsigned long keysym;
    // KeysymForVirtualKey takes the first row of the code that has this set.
    bool sendThis;  // the key sent for the code when it has two
};

// Names as a US keyboard layout gives them; left and right keys share a code and differ by name.
constexpr KeyRow kKeys[] = {
    {0x03, true, "Break", XK_Break, true},
    {0x08, false, "Backspace", XK_BackSpace, true},
    {0x09, false, "Tab", XK_Tab, true},
    {0x0C, false, "Num 5", XK_KP_Begin, true},
    {0x0C, false, "Clear", XK_Clear, false},
    {0x0D, false, "Enter", XK_Return, true},
    {0x0D, true, "Num Enter", XK_KP_Enter, false},
    {0x10, false, "Shift", XK_Shift_L, true},
    {0x10, false, "Right Shift", XK_Shift_R, false},
    {0x11, false, "Ctrl", XK_Control_L, true},
    {0x11, true, "Right Ctrl", XK_Control_R, false},
    {0x12, false, "Alt", XK_Alt_L, true},
    {0x12, true, "Right Alt", XK_Alt_R, false},
    {0x13, false, "Pause", XK_Pause, true},
    {0x14, false, "Caps Lock", XK_Caps_Lock, true},
    {0x15, false, "Kana", XK_Hiragana_Katakana, true},
    {0x19, false, "Kanji", XK_Kanji, true},
    {0x1B, false, "Esc", XK_Escape, true},
    {0x1C, false, "Convert", XK_Henkan, true},
    {0x1D, false, "Non Convert", XK_Muhenkan, true},
    {0x20, false, "Space", XK_space, true},
    {0x21, true, "Page Up", XK_Prior, true},
    {0x21, false, "Num 9", XK_KP_Prior, false},
    {0x22, true, "Page Down", XK_Next, true},
    {0x22, false, "Num 3", XK_KP_Next, false},
    {0x23, true, "End", XK_End, true},
    {0x23, false, "Num 1", XK_KP_End, false},
    {0x24, true, "Home", XK_Home, true},
    {0x24, false, "Num 7", XK_KP_Home, false},
    {0x25, true, "Left", XK_Left, true},
    {0x25, false, "Num 4", XK_KP_Left, false},
    {0x26, true, "Up", XK_Up, true},
    {0x26, false, "Num 8", XK_KP_Up, false},
    {0x27, true, "Right", XK_Right, true},
    {0x27, false, "Num 6", XK_KP_Right, false},
    {0x28, true, "Down", XK_Down, true},
    {0x28, false, "Num 2", XK_KP_Down, false},
    {0x29, false, "Select", XK_Select, true},
    {0x2B, false, "Execute", XK_Execute, true},
    {0x2C, true, "Prnt Scrn", XK_Print, true},
    {0x2D, true, "Insert", XK_Insert, true},
    {0x2D, false, "Num 0", XK_KP_Insert, false},
    {0x2E, true, "Delete", XK_Delete, true},
    {0x2E, false, "Num Del", XK_KP_Delete, false},
    {0x2F, false, "Help", XK_Help, true},
    {0x30, false, "0", XK_0, true},
    {0x31, false, "1", XK_1, true},
    {0x32, false, "2", XK_2, true},
    {0x33, false, "3", XK_3, true},
    {0x34, false, "4", XK_4, true},
    {0x35, false, "5", XK_5, true},
    {0x36, false, "6", XK_6, true},
    {0x37, false, "7", XK_7, true},
    {0x38, false, "8", XK_8, true},
    {0x39, false, "9", XK_9, true},
    {0x41, false, "A", XK_a, true},
    {0x42, false, "B", XK_b, true},
    {0x43, false, "C", XK_c, true},
    {0x44, false, "D", XK_d, true},
    {0x45, false, "E", XK_e, true},
    {0x46, false, "F", XK_f, true},
    {0x47, false, "G", XK_g, true},
    {0x48, false, "H", XK_h, true},
    {0x49, false, "I", XK_i, true},
    {0x4A, false, "J", XK_j, true},
    {0x4B, false, "K", XK_k, true},
    {0x4C, false, "L", XK_l, true},
    {0x4D, false, "M", XK_m, true},
    {0x4E, false, "N", XK_n, true},
    {0x4F, false, "O", XK_o, true},
    {0x50, false, "P", XK_p, true},
    {0x51, false, "Q", XK_q, true},
    {0x52, false, "R", XK_r, true},
    {0x53, false, "S", XK_s, true},
    {0x54, false, "T", XK_t, true},
    {0x55, false, "U", XK_u, true},
    {0x56, false, "V", XK_v, true},
    {0x57, false, "W", XK_w, true},
    {0x58, false, "X", XK_x, true},
    {0x59, false, "Y", XK_y, true},
    {0x5A, false, "Z", XK_z, true},
    {0x5B, true, "Left Windows", XK_Super_L, true},
    {0x5C, true, "Right Windows", XK_Super_R, true},
    {0x5D, true, "Application", XK_Menu, true},
    {0x5F, false, "Sleep", XF86XK_Sleep, true},
    {0x60, false, "Num 0", XK_KP_0, true},
    {0x61, false, "Num 1", XK_KP_1, true},
    {0x62, false, "Num 2", XK_KP_2, true},
    {0x63, false, "Num 3", XK_KP_3, true},
    {0x64, false, "Num 4", XK_KP_4, true},
    {0x65, false, "Num 5", XK_KP_5, true},
    {0x66, false, "Num 6", XK_KP_6, true},
    {0x67, false, "Num 7", XK_KP_7, true},
    {0x68, false, "Num 8", XK_KP_8, true},
    {0x69, false, "Num 9", XK_KP_9, true},
    {0x6A, false, "Num *", XK_KP_Multiply, true},
    {0x6B, false, "Num +", XK_KP_Add, true},
    {0x6C, false, "Num ,", XK_KP_Separator, true},
    {0x6D, false, "Num -", XK_KP_Subtract, true},
    {0x6E, false, "Num Del", XK_KP_Decimal, true},
    {0x6F, true, "Num /", XK_KP_Divide, true},
    {0x70, false, "F1", XK_F1, true},
    {0x71, false, "F2", XK_F2, true},
    {0x72, false, "F3", XK_F3, true},
    {0x73, false, "F4", XK_F4, true},
    {0x74, false, "F5", XK_F5, true},
    {0x75, false, "F6", XK_F6, true},
    {0x76, false, "F7", XK_F7, true},
    {0x77, false, "F8", XK_F8, true},
    {0x78, false, "F9", XK_F9, true},
    {0x79, false, "F10", XK_F10, true},
    {0x7A, false, "F11", XK_F11, true},
    {0x7B, false, "F12", XK_F12, true},
    {0x7C, false, "F13", XK_F13, true},
    {0x7D, false, "F14", XK_F14, true},
    {0x7E, false, "F15", XK_F15, true},
    {0x7F, false, "F16", XK_F16, true},
    {0x80, false, "F17", XK_F17, true},
    {0x81, false, "F18", XK_F18, true},
    {0x82, false, "F19", XK_F19, true},
    {0x83, false, "F20", XK_F20, true},
    {0x84, false, "F21", XK_F21, true},
    {0x85, false, "F22", XK_F22, true},
    {0x86, false, "F23", XK_F23, true},
    {0x87, false, "F24", XK_F24, true},
    {0x90, true, "Num Lock", XK_Num_Lock, true},
    {0x91, false, "Scroll Lock", XK_Scroll_Lock, true},
    // Left/right modifier codes: never captured from the keyboard, but valid to send.
    {0xA0, false, "Shift", XK_Shift_L, true},
    {0xA1, false, "Right Shift", XK_Shift_R, true},
    {0xA2, false, "Ctrl", XK_Control_L, true},
    {0xA3, true, "Right Ctrl", XK_Control_R, true},
    {0xA4, false, "Alt", XK_Alt_L, true},
    {0xA5, true, "Right Alt", XK_Alt_R, true},
    // Browser, volume, media and launch keys.
    {0xA6, true, "Browser Back", XF86XK_Back, true},
    {0xA7, true, "Browser Forward", XF86XK_Forward, true},
    {0xA8, true, "Browser Refresh", XF86XK_Refresh, true},
    {0xA9, true, "Browser Stop", XF86XK_Stop, true},
    {0xAA, true, "Browser Search", XF86XK_Search, true},
    {0xAB, true, "Browser Favorites", XF86XK_Favorites, true},
    {0xAC, true, "Browser Home", XF86XK_HomePage, true},
    {0xAD, true, "Volume Mute", XF86XK_AudioMute, true},
    {0xAE, true, "Volume Down", XF86XK_AudioLowerVolume, true},
    {0xAF, true, "Volume Up", XF86XK_AudioRaiseVolume, true},
    {0xB0, true, "Next Track", XF86XK_AudioNext, true},
    {0xB1, true, "Previous Track", XF86XK_AudioPrev, true},
    {0xB2, true, "Stop", XF86XK_AudioStop, true},
    {0xB3, true, "Play/Pause", XF86XK_AudioPlay, true},
    {0xB4, true, "Mail", XF86XK_Mail, true},
    {0xB5, true, "Media Select", XF86XK_AudioMedia, true},
    {0xB6, true, "Launch Application 1", XF86XK_MyComputer, true},
    {0xB7, true, "Launch Application 2", XF86XK_Calculator, true},
    {0xBA, false, ";", XK_semicolon, true},
    {0xBB, false, "=", XK_equal, true},
    {0xBC, false, ",", XK_comma, true},
    {0xBD, false, "-", XK_minus, true},
    {0xBE, false, ".", XK_period, true},
    {0xBF, false, "/", XK_slash, true},
    {0xC0, false, "`", XK_grave, true},
    {0xDB, false, "[", XK_bracketleft, true},
    {0xDC, false, "\\", XK_backslash, true},
    {0xDD, false, "]", XK_bracketright, true},
    {0xDE, false, "'", XK_apostrophe, true},
    // A key with no US counterpart at a letter place (the "," of French AZERTY, ...).
    {0xDF, false, "OEM 8", 0, true},
    // The extra key beside the left Shift of European keyboards.
    {0xE2, false, "\\", 0, true},
};

// Keysyms a keyboard reports for keys already in the table: shifted symbols of the US layout,
// AltGr, the shifted Tab.
struct KeysymAlias {
    // The keysym a keyboard reports, replaced before the table lookup by `key`, a keysym the table
    // holds. For example, XK_exclam becomes XK_1.
    unsigned long reported;
    unsigned long key;
};
// Searched in order, with only the first match applied, so aliases never chain: the target is
// looked up directly in kKeys.
constexpr KeysymAlias kAliases[] = {
    {XK_exclam, XK_1},
    {XK_at, XK_2},
    {XK_numbersign, XK_3},
    {XK_dollar, XK_4},
    {XK_percent, XK_5},
    {XK_asciicircum, XK_6},
    {XK_ampersand, XK_7},
    {XK_asterisk, XK_8},
    {XK_parenleft, XK_9},
    {XK_parenright, XK_0},
    {XK_colon, XK_semicolon},
    {XK_plus, XK_equal},
    {XK_less, XK_comma},
    {XK_underscore, XK_minus},
    {XK_greater, XK_period},
    {XK_question, XK_slash},
    {XK_asciitilde, XK_grave},
    {XK_braceleft, XK_bracketleft},
    {XK_bar, XK_backslash},
    {XK_braceright, XK_bracketright},
    {XK_quotedbl, XK_apostrophe},
    {XK_ISO_Left_Tab, XK_Tab},
    {XK_ISO_Level3_Shift, XK_Alt_R},
    {XK_Meta_L, XK_Alt_L},
    {XK_Meta_R, XK_Alt_R},
    {XF86XK_AudioPause, XF86XK_AudioPlay},
    {XF86XK_Explorer, XF86XK_MyComputer},
};

// Drops sendThis and keeps the code, extended flag, name and keysym.
VirtualKey ToVirtualKey(const KeyRow& row) { return {row.code, row.extended, row.name, row.keysym}; }

// The captured key for a keysym: the first row, so that 0x10.. win over the send-only 0xA0..
std::optional<VirtualKey> RowForKeysym(unsigned long keysym) {
    if (keysym == 0) return std::nullopt;  // the keys sent by their place only
    // Trace: XK_Shift_L matches the 0x10 row before the 0xA0 row, so a captured left Shift reports
    // code 0x10, named "Shift".
    for (const KeyRow& row : kKeys) {
        if (row.keysym == keysym) return ToVirtualKey(row);
    }
    return std::nullopt;
}

}  // namespace

std::optional<VirtualKey> VirtualKeyFromKeysym(unsigned long keysym) {
    // Uppercase letter keysyms are moved onto the lowercase ones that the letter rows hold: XK_A
    // plus (XK_a - XK_A) is XK_a, which gives the 0x41 row.
    if (keysym >= XK_A && keysym <= XK_Z) keysym += XK_a - XK_A;
    // At most one alias is substituted, and a keysym with no alias passes through unchanged.
    for (const KeysymAlias& alias : kAliases) {
        if (alias.reported == keysym) {
            keysym = alias.key;
            break;
        }
    }
    // Example: XK_ISO_Level3_Shift becomes XK_Alt_R, which is found first at the extended 0x12 row
    // named "Right Alt", not at 0xA5.
    return RowForKeysym(keysym);
}

// Returns the first sendThis row's keysym, so 0x21 sends XK_Prior rather than XK_KP_Prior. The
// result is 0 for an unknown code and also for 0xDF and 0xE2, whose rows hold 0.
unsigned long KeysymForVirtualKey(int32_t code) {
    for (const KeyRow& row : kKeys) {
        if (row.code == code && row.sendThis) return row.keysym;
    }
    return 0;
}

// Prefers the row whose extended flag matches; otherwise it uses the first row with the code, so a
// wrong flag never leaves a known code nameless. For example, (0x0D, true) gives "Num Enter",
// (0x0D, false) gives "Enter", and (0x41, true) still gives "A". An unknown code gives an empty
// string.
std::string KeyNameForVirtualKey(int32_t code, bool extended) {
    const KeyRow* fallback = nullptr;
    for (const KeyRow& row : kKeys) {
        if (row.code != code) continue;
        if (row.extended == extended) return row.name;
        if (!fallback) fallback = &row;
    }
    return fallback ? fallback->name : "";
}

// Returns the code of the first row whose name matches, so a name used twice resolves to its
// earlier code: "Shift" gives 0x10 rather than 0xA0, and "Num Del" gives 0x2E rather than 0x6E.
std::optional<int32_t> VirtualKeyNamed(std::string_view name) {
    // Blanks do not count: the settings reader drops them, so "Page Down" comes back "PageDown".
    const auto sameLetters = [](std::string_view a, std::string_view b) {
        // Two cursors skip spaces independently and compare the next letters without case. The
        // strings match only when both run out together, so "pagedown" matches "Page Down" but
        // "Page" does not, and an empty or all-blank name matches no row.
        size_t i = 0;
        size_t j = 0;
        for (;;) {
            while (i < a.size() && a[i] == ' ') ++i;
            while (j < b.size() && b[j] == ' ') ++j;
            if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
            // tolower is given unsigned char values, so bytes above 0x7F are not passed as
            // negative ints.
            if (std::tolower(static_cast<unsigned char>(a[i++])) !=
                std::tolower(static_cast<unsigned char>(b[j++])))
                return false;
        }
    };
    for (const KeyRow& row : kKeys) {
        if (sameLetters(row.name, name)) return row.code;
    }
    return std::nullopt;
}

}  // namespace zembrix::platform
