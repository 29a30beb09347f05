#include "model/legacy_text.h"

#include <gtest/gtest.h>

namespace zembrix::model {
namespace {

TEST(LegacyTextTest, NamesThatAreNotUtf8AreShownAsWindows1252) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string shown;
    };
    const Case cases[] = {
        {"plain ASCII", "Media", "Media"},
        {"UTF-8 stays", "Gr\xC3\xBCppe", "Gr\xC3\xBCppe"},
        {"Latin-1 umlaut", "Gr\xFCppe", "Gr\xC3\xBCppe"},
        {"euro and quotes of the 0x80 row", "\x80 \x93x\x94", "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D"},
        {"a byte Windows-1252 leaves undefined", "a\x81", "a\xC2\x81"},
        {"overlong UTF-8 is no UTF-8", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"a cut-off UTF-8 sequence", "\xE2\x82", "\xC3\xA2\xE2\x80\x9A"},
        {"a surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShownText(c.bytes), c.shown);
    }
}

// Typing the name as it is shown finds the stored item; its bytes are what the model compares.
TEST(LegacyTextTest, TypedNameFindsTheStoredBytes) {
    const std::vector<std::string> stored = {"Media", "Gr\xFCppe", "Gr\xC3\xBCppe2"};
    EXPECT_EQ(StoredName("Gr\xC3\xBCppe", stored), "Gr\xFCppe");
    EXPECT_EQ(StoredName("Gr\xC3\xBCppe2", stored), "Gr\xC3\xBCppe2");
    EXPECT_EQ(StoredName("Media", stored), "Media");
    EXPECT_EQ(StoredName("New", stored), "New");
    // Bytes equal to the typed text win over a legacy name shown the same way.
    EXPECT_EQ(StoredName("Gr\xC3\xBCppe", {"Gr\xFCppe", "Gr\xC3\xBCppe"}), "Gr\xC3\xBCppe");
}

}  // namespace
}  // namespace zembrix::model
