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
    const Case cases[] = {
        {"Ctrl+Alt+F9", {true, true, false, false, 0x78}, "Ctrl+Alt+F9"},
        {"ctrl + alt + page down", {true, true, false, false, 0x22}, "Ctrl+Alt+Page Down"},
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
    for (const char* text : {"", "F9", "Ctrl+Alt", "Ctrl+Alt+F9+F10", "Ctrl+Alt+Nonsense", "Ctrl++F9",
                             "Ctrl+Alt+Shift", "Ctrl+Alt+"}) {
        EXPECT_FALSE(ParseHotKeyCombination(text).has_value()) << text;
    }
}

TEST(HotKeyCombination, EveryOfferedChoiceParses) {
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
