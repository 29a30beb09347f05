/*
 * Checks that stored hot-key texts parse into HotKeyCombination values, read back in one spelling,
 * convert to portal triggers, and that every offered choice round-trips unchanged.
 */
#include "actions/hot_key_combination.h"

#include <gtest/gtest.h>

namespace zembrix::actions {
namespace {

TEST(HotKeyCombination, StoredTextsParseAndReadBack) {
    struct Case {
        const char* text;
        HotKeyCombination combination;
        const char* readBack;
    };
    // Fields run Ctrl, Alt, Shift, Super, then the key. Parsing ignores letter case, blanks around
    // + and the order of modifiers, and reads Win as Super. Read-back writes modifiers in the
    // order Ctrl, Alt, Shift, Super, followed by the key's display name.
    const Case cases[] = {
        {"Ctrl+Alt+F9", {true, true, false, false, 0x78}, "Ctrl+Alt+F9"},
        {"ctrl + alt + page down", {true, true, false, false, 0x22}, "Ctrl+Alt+Page Down"},
        // The settings reader drops blanks: a stored "Page Down" comes back without its blank.
        {"Ctrl+Alt+PageDown", {true, true, false, false, 0x22}, "Ctrl+Alt+Page Down"},
        {"Ctrl+Alt+PageUp", {true, true, false, false, 0x21}, "Ctrl+Alt+Page Up"},
        {"Win+F10", {false, false, false, true, 0x79}, "Super+F10"},
        {"Shift+Ctrl+N", {true, false, true, false, 'N'}, "Ctrl+Shift+N"},
        {"Super+Volume Up", {false, false, false, true, 0xAF}, "Super+Volume Up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = ParseHotKeyCombination(c.text);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, c.combination);
        EXPECT_EQ(HotKeyCombinationText(*parsed), c.readBack);
    }
}

TEST(HotKeyCombination, TextsThatNameNoUsableCombinationAreRefused) {
    // Refused, in order: empty text, no modifier, no key, two keys, an unknown key name, an empty
    // part between pluses, only modifiers, and a trailing +.
    for (const char* text : {"", "F9", "Ctrl+Alt", "Ctrl+Alt+F9+F10", "Ctrl+Alt+Nonsense", "Ctrl++F9",
                             "Ctrl+Alt+Shift", "Ctrl+Alt+"}) {
        EXPECT_FALSE(ParseHotKeyCombination(text).has_value()) << text;
    }
}

// The desktop portal takes triggers in the XDG shortcuts notation: its modifier names and keysym names.
TEST(HotKeyCombination, PortalTriggersUseTheXdgShortcutsNotation) {
    // Trigger modifiers are upper case and Super becomes LOGO. Page Down and Page Up take the
    // keysym names Next and Prior, and a letter key is lower case.
    const std::pair<const char*, const char*> cases[] = {
        {"Ctrl+Alt+F9", "CTRL+ALT+F9"},         {"Ctrl+Alt+Page Down", "CTRL+ALT+Next"},
        {"Ctrl+Alt+Page Up", "CTRL+ALT+Prior"}, {"Super+F10", "LOGO+F10"},
        {"Ctrl+Shift+N", "CTRL+SHIFT+n"},
    };
    for (const auto& [text, trigger] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(XdgShortcutTrigger(*ParseHotKeyCombination(text)), trigger);
    }
}

TEST(HotKeyCombination, EveryOfferedChoiceParses) {
    // Each offered choice must already be in read-back form, because its text has to come back
    // exactly equal.
    for (const auto* choices : {&NextGroupHotKeyChoices(), &PreviousGroupHotKeyChoices()}) {
        for (const std::string& choice : *choices) {
            auto parsed = ParseHotKeyCombination(choice);
            ASSERT_TRUE(parsed.has_value()) << choice;
            EXPECT_EQ(HotKeyCombinationText(*parsed), choice);
        }
    }
}

}  // namespace
}  // namespace zembrix::actions
