#include "platform/layout_key_map.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zembrix::platform {
namespace {

using Keys = std::vector<std::pair<uint8_t, unsigned long>>;

// The main block of a US keyboard (evdev keycodes), enough to place every key the tests press.
KeyboardLayout UsLayout() {
    KeyboardLayout layout;
    const char* rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
    const uint8_t starts[] = {10, 24, 38, 51};
    for (int row = 0; row < 4; ++row) {
        for (int i = 0; rows[row][i] != 0; ++i) layout.unshifted[starts[row] + i] = rows[row][i];
    }
    const Keys others = {{9, XK_Escape},
                         {22, XK_BackSpace},
                         {23, XK_Tab},
                         {36, XK_Return},
                         {37, XK_Control_L},
                         {50, XK_Shift_L},
                         {62, XK_Shift_R},
                         {64, XK_Alt_L},
                         {65, XK_space},
                         {67, XK_F1},
                         {94, XK_less},
                         {105, XK_Control_R},
                         {108, XK_Alt_R},
                         {87, XK_KP_End},
                         {121, XF86XK_AudioMute},
                         {123, XF86XK_AudioRaiseVolume},
                         {172, XF86XK_AudioPlay}};
    for (auto [keycode, keysym] : others) layout.unshifted[keycode] = keysym;
    return layout;
}

KeyboardLayout With(KeyboardLayout layout, const Keys& changes) {
    for (auto [keycode, keysym] : changes) layout.unshifted[keycode] = keysym;
    return layout;
}

// What the keys of the main block type unshifted on the layouts people complained about.
KeyboardLayout FrenchLayout() {
    return With(UsLayout(),
                {{10, XK_ampersand}, {11, XK_eacute},          {12, XK_quotedbl},    {13, XK_apostrophe},
                 {14, XK_parenleft}, {15, XK_minus},           {16, XK_egrave},      {17, XK_underscore},
                 {18, XK_ccedilla},  {19, XK_agrave},          {20, XK_parenright},  {24, XK_a},
                 {25, XK_z},         {34, XK_dead_circumflex}, {35, XK_dollar},      {38, XK_q},
                 {47, XK_m},         {48, XK_ugrave},          {49, XK_twosuperior}, {51, XK_asterisk},
                 {52, XK_w},         {58, XK_comma},           {59, XK_semicolon},   {60, XK_colon},
                 {61, XK_exclam}});
}

KeyboardLayout GermanLayout() {
    return With(UsLayout(), {{20, XK_ssharp},
                             {21, XK_dead_acute},
                             {29, XK_z},
                             {34, XK_udiaeresis},
                             {35, XK_plus},
                             {47, XK_odiaeresis},
                             {48, XK_adiaeresis},
                             {49, XK_dead_circumflex},
                             {51, XK_numbersign},
                             {52, XK_y},
                             {61, XK_minus},
                             {108, XK_ISO_Level3_Shift}});
}

KeyboardLayout BritishLayout() { return With(UsLayout(), {{51, XK_numbersign}, {94, XK_backslash}}); }

// Cyrillic letters at every letter place: the letter codes keep their US places.
KeyboardLayout RussianLayout() {
    KeyboardLayout layout = UsLayout();
    unsigned long cyrillic = XK_Cyrillic_shorti;
    for (uint8_t keycode : {24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 38, 39, 40,
                            41, 42, 43, 44, 45, 46, 52, 53, 54, 55, 56, 57, 58}) {
        layout.unshifted[keycode] = cyrillic++;
    }
    return layout;
}

struct Recorded {
    const char* layoutName;
    uint8_t keycode;
    int32_t code;
    const char* name;
};

TEST(LayoutKeyMap, KeysAreRecordedByTheirLetterOrTheirUsPlace) {
    const std::map<std::string, KeyboardLayout> layouts = {{"us", UsLayout()},
                                                           {"fr", FrenchLayout()},
                                                           {"de", GermanLayout()},
                                                           {"gb", BritishLayout()},
                                                           {"ru", RussianLayout()}};
    const Recorded cases[] = {
        {"us", 38, 'A', "A"},
        {"us", 11, '2', "2"},
        {"us", 47, 0xBA, ";"},
        {"us", 94, 0xE2, "<"},
        {"fr", 24, 'A', "A"},  // AZERTY's A sits at the US Q place
        {"fr", 38, 'Q', "Q"},
        {"fr", 47, 'M', "M"},
        {"fr", 10, '1', "1"},        // the "1/&" key is the 1, not the 7 its "&" once was
        {"fr", 11, '2', "2"},        // é
        {"fr", 34, 0xDB, "^"},       // a dead key, named by its accent
        {"fr", 48, 0xDE, "\u00D9"},  // ù
        {"fr", 58, 0xDF, ","},       // a letter place typing no letter
        {"de", 29, 'Z', "Z"},
        {"de", 52, 'Y', "Y"},
        {"de", 34, 0xDB, "\u00DC"},      // ü
        {"de", 20, 0xBD, "\u00DF"},      // ß
        {"de", 108, 0x12, "Right Alt"},  // AltGr
        {"gb", 51, 0xDC, "#"},
        {"gb", 94, 0xE2, "\\"},
        {"ru", 24, 'Q', "Q"},
        {"us", 123, 0xAF, "Volume Up"},
        {"us", 172, 0xB3, "Play/Pause"},
        {"us", 62, 0x10, "Right Shift"},
        {"us", 87, 0x23, "Num 1"},
    };
    for (const Recorded& c : cases) {
        SCOPED_TRACE(std::string(c.layoutName) + " keycode " + std::to_string(c.keycode));
        auto key = VirtualKeyForKeycode(layouts.at(c.layoutName), c.keycode);
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(key->code, c.code);
        EXPECT_EQ(key->name, c.name);
    }
    EXPECT_FALSE(VirtualKeyForKeycode(UsLayout(), 200).has_value());  // a key carrying nothing
}

// Whatever is recorded on a layout is sent from the same key there; keys sharing a code (left and
// right Shift) send the one the code is taken for.
TEST(LayoutKeyMap, EveryRecordedKeyIsSentFromTheSameKey) {
    for (const KeyboardLayout& layout :
         {UsLayout(), FrenchLayout(), GermanLayout(), BritishLayout(), RussianLayout()}) {
        for (int keycode = 8; keycode < 256; ++keycode) {
            auto key = VirtualKeyForKeycode(layout, static_cast<uint8_t>(keycode));
            if (!key) continue;
            SCOPED_TRACE("keycode " + std::to_string(keycode) + " " + key->name);
            auto sent = KeycodeForVirtualKey(layout, key->code);
            if (keycode == 62 || keycode == 105 || keycode == 108 || keycode == 87) {
                continue;  // keys sharing their code: right modifiers, keypad 1 (End)
            }
            ASSERT_TRUE(sent.has_value());
            EXPECT_EQ(*sent, keycode);
        }
    }
}

TEST(LayoutKeyMap, CodesWithoutAKeyOnTheLayoutAreLeftToTheKeysym) {
    // Volume Down is on no key here; the sender binds a spare keycode for it.
    EXPECT_FALSE(KeycodeForVirtualKey(UsLayout(), 0xAE).has_value());
    // The extra European key is missing from a 104-key keyboard.
    EXPECT_FALSE(KeycodeForVirtualKey(With(UsLayout(), {{94, 0}}), 0xE2).has_value());
    EXPECT_FALSE(KeycodeForVirtualKey(UsLayout(), 0xDF).has_value());
    EXPECT_FALSE(KeycodeForVirtualKey(UsLayout(), 0).has_value());
}

TEST(LayoutKeyMap, KeyCapTexts) {
    const std::pair<unsigned long, const char*> cases[] = {
        {XK_semicolon, ";"},     {XK_eacute, "\u00C9"}, {XK_ssharp, "\u00DF"}, {XK_dead_diaeresis, "\u00A8"},
        {XK_EuroSign, "\u20AC"}, {0x1000451, "\u0451"}, {XK_F1, ""},           {XK_Shift_L, ""},
    };
    for (auto [keysym, text] : cases) EXPECT_EQ(KeyCapText(keysym), text) << keysym;
}

}  // namespace
}  // namespace zembrix::platform
