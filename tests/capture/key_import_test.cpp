#include "capture/key_import.h"

#include <gtest/gtest.h>

#include "capture/key_learning.h"
#include "protocols/ir_protocol.h"

namespace zembrix::capture {
namespace {

using protocols::ImportedSignal;

TEST(KeyImportTest, NamesGetTwinsAndBlanksBecomeUnderscores) {
    model::KeyDatabase db;
    db.AppendKey("Power", {100, 100, 100});
    db.AppendKey("Power_2", {200, 200, 200});
    EXPECT_EQ(ImportKeyName("Power", db), "Power_3");
    EXPECT_EQ(ImportKeyName("Vol up\tnow", db), "Vol_up_now");
    EXPECT_EQ(ImportKeyName("", db), "Key");
    EXPECT_EQ(ImportKeyName("Mute", db), "Mute");
}

TEST(KeyImportTest, TogglesAndJitterAreTheSameButtonAndTheHundredthKeyIsTheLast) {
    model::KeyDatabase db;
    for (int k = 0; k < 98; ++k) db.AppendKey("K" + std::to_string(k), {1000u + 500u * k});
    model::KeyCarriers carriers{{"Rc5", 40000}};
    // The same RC5 button sent twice (toggle bit differs) and an NEC code seen with jitter.
    const protocols::Durations rc5 = *protocols::Encode("RC5", 0, 12);
    protocols::Durations rc5Toggled = {889, 889, 889, 889, 1778};
    rc5Toggled.insert(rc5Toggled.end(), rc5.begin() + 5, rc5.end());
    protocols::Durations nec = *protocols::Encode("NEC", 4, 8);
    protocols::Durations necJittered = nec;
    for (uint32_t& d : necJittered) d += 70;
    const std::vector<ImportedSignal> buttons = {
        {"Rc5", rc5, 36000, 1},     {"Rc5 again", rc5Toggled, 36000, 2},
        {"Nec", nec, 0, 3},         {"Nec jitter", necJittered, 0, 4},
        {"Extra", {5, 5, 5}, 0, 5},
    };
    const std::vector<ImportedKey> report = AddImportedKeys(buttons, db, 35, carriers);
    ASSERT_EQ(report.size(), 5u);
    EXPECT_EQ(DescribeImportedKey(report[0]), "line 1: Rc5 added");
    EXPECT_EQ(DescribeImportedKey(report[1]), "line 2: Rc5 again skipped: identical to Rc5");
    EXPECT_EQ(DescribeImportedKey(report[2]), "line 3: Nec added");
    EXPECT_EQ(DescribeImportedKey(report[3]), "line 4: Nec jitter skipped: identical to Nec");
    EXPECT_EQ(DescribeImportedKey(report[4]), std::string("line 5: Extra not added: ") + kTooManyKeysMessage);
    EXPECT_EQ(db.keyCount(), 100);
    EXPECT_EQ(carriers, (model::KeyCarriers{{"Rc5", 36000}}));
    EXPECT_TRUE(db.databaseModified);
}

}  // namespace
}  // namespace zembrix::capture
