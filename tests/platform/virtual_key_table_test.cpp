#include "platform/virtual_key_table.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace zembrix::platform {
namespace {

struct CapturedKey {
    unsigned long keysym;
    int32_t code;
    const char* name;
};

// What the "Command" box shows for keys as the keyboard reports them.
TEST(VirtualKeyTable, KeysymsGiveCodeAndUsLayoutName) {
    const CapturedKey cases[] = {
        {XK_Control_L, 17, "Ctrl"},
        {XK_Control_R, 17, "Right Ctrl"},
        {XK_Shift_L, 16, "Shift"},
        {XK_Shift_R, 16, "Right Shift"},
        {XK_Alt_L, 18, "Alt"},
        {XK_ISO_Level3_Shift, 18, "Right Alt"},
        {XK_F5, 116, "F5"},
        {XK_a, 65, "A"},
        {XK_A, 65, "A"},
        {XK_Prior, 33, "Page Up"},
        {XK_KP_End, 35, "Num 1"},
        {XK_KP_1, 97, "Num 1"},
        {XK_exclam, 49, "1"},
        {XK_question, 191, "/"},
        {XK_Super_L, 91, "Left Windows"},
        {XK_KP_Enter, 13, "Num Enter"},
        {XK_Return, 13, "Enter"},
        {XK_ISO_Left_Tab, 9, "Tab"},
    };
    for (const CapturedKey& c : cases) {
        SCOPED_TRACE(c.name);
        auto key = VirtualKeyFromKeysym(c.keysym);
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(key->code, c.code);
        EXPECT_EQ(key->name, c.name);
    }
    EXPECT_FALSE(VirtualKeyFromKeysym(XK_EuroSign).has_value());
}

// Every key a keyboard or remote offers beyond the typing keys, by its standard code.
TEST(VirtualKeyTable, MediaBrowserAndLaunchKeysHaveCodeNameAndKeysym) {
    const CapturedKey cases[] = {
        {XF86XK_Back, 0xA6, "Browser Back"},
        {XF86XK_Forward, 0xA7, "Browser Forward"},
        {XF86XK_Refresh, 0xA8, "Browser Refresh"},
        {XF86XK_Stop, 0xA9, "Browser Stop"},
        {XF86XK_Search, 0xAA, "Browser Search"},
        {XF86XK_Favorites, 0xAB, "Browser Favorites"},
        {XF86XK_HomePage, 0xAC, "Browser Home"},
        {XF86XK_AudioMute, 0xAD, "Volume Mute"},
        {XF86XK_AudioLowerVolume, 0xAE, "Volume Down"},
        {XF86XK_AudioRaiseVolume, 0xAF, "Volume Up"},
        {XF86XK_AudioNext, 0xB0, "Next Track"},
        {XF86XK_AudioPrev, 0xB1, "Previous Track"},
        {XF86XK_AudioStop, 0xB2, "Stop"},
        {XF86XK_AudioPlay, 0xB3, "Play/Pause"},
        {XF86XK_Mail, 0xB4, "Mail"},
        {XF86XK_AudioMedia, 0xB5, "Media Select"},
        {XF86XK_MyComputer, 0xB6, "Launch Application 1"},
        {XF86XK_Calculator, 0xB7, "Launch Application 2"},
        {XF86XK_Sleep, 0x5F, "Sleep"},
        {XK_Help, 0x2F, "Help"},
        {XK_Break, 0x03, "Break"},
        {XK_KP_Separator, 0x6C, "Num ,"},
    };
    for (const CapturedKey& c : cases) {
        SCOPED_TRACE(c.name);
        auto key = VirtualKeyFromKeysym(c.keysym);
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(key->code, c.code);
        EXPECT_EQ(key->name, c.name);
        EXPECT_EQ(KeysymForVirtualKey(c.code), c.keysym);
        EXPECT_EQ(KeyNameForVirtualKey(c.code, true), c.name);
    }
    // A pause key on a player keyboard is its play/pause.
    EXPECT_EQ(VirtualKeyFromKeysym(XF86XK_AudioPause)->code, 0xB3);
    EXPECT_FALSE(VirtualKeyFromKeysym(0).has_value());
}

// A stored code is sent as the key an application takes the code for.
TEST(VirtualKeyTable, CodesSendTheirUsualKey) {
    const std::pair<int32_t, unsigned long> cases[] = {
        {17, XK_Control_L}, {16, XK_Shift_L}, {33, XK_Prior},        {37, XK_Left},        {13, XK_Return},
        {46, XK_Delete},    {65, XK_a},       {0x6E, XK_KP_Decimal}, {0xA3, XK_Control_R},
    };
    for (auto [code, keysym] : cases) EXPECT_EQ(KeysymForVirtualKey(code), keysym) << code;
    EXPECT_EQ(KeysymForVirtualKey(0), 0u);
    EXPECT_EQ(KeysymForVirtualKey(0xFF), 0u);  // no keysym: nothing is sent
}

TEST(VirtualKeyTable, EveryCapturedKeyIsSentAsAKeyOfTheSameCode) {
    for (int32_t code = 1; code < 256; ++code) {
        unsigned long keysym = KeysymForVirtualKey(code);
        if (keysym == 0) continue;
        auto back = VirtualKeyFromKeysym(keysym);
        ASSERT_TRUE(back.has_value()) << code;
        if (code < 0xA0 || code > 0xA5) {
            EXPECT_EQ(back->code, code);
        }
    }
}

}  // namespace
}  // namespace zembrix::platform
