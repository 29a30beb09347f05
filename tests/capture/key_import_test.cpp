#include "capture/key_import.h"

#include <gtest/gtest.h>

#include "../model/temp_folder.h"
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

// Identical means what recognition would confuse: the same durations within the tolerance. The
// same decoded label is not enough (RC5's two toggle states are two signals), and two codes that
// once decoded alike (RC6 address 0, commands 0x0C and 0x01, both read as Sony 20-bit 0/0) stay two.
TEST(KeyImportTest, OnlyMatchingDurationsAreIdenticalAndTheHundredthKeyIsTheLast) {
    model::KeyDatabase db;
    for (int k = 0; k < 95; ++k) db.AppendKey("K" + std::to_string(k), {1000u + 500u * k});
    model::KeyCarriers carriers{{"Rc5", 40000}};
    const protocols::Durations rc5 = *protocols::Encode("RC5", 0, 12);
    protocols::Durations rc5Toggled = {889, 889, 889, 889, 1778};
    rc5Toggled.insert(rc5Toggled.end(), rc5.begin() + 5, rc5.end());
    protocols::Durations nec = *protocols::Encode("NEC", 4, 8);
    protocols::Durations necJittered = nec;
    for (uint32_t& d : necJittered) d += 70;
    const std::vector<ImportedSignal> buttons = {
        {"Rc5", rc5, 36000, 1},
        {"Rc5 again", rc5Toggled, 36000, 2},
        {"Nec", nec, 0, 3},
        {"Nec jitter", necJittered, 0, 4},
        {"Power", *protocols::Encode("RC6", 0, 0x0C), 36000, 5},
        {"One", *protocols::Encode("RC6", 0, 0x01), 36000, 6},
        {"Extra", {5, 5, 5}, 0, 7},
    };
    const std::vector<ImportedKey> report = AddImportedKeys(buttons, db, 35, carriers);
    ASSERT_EQ(report.size(), 7u);
    EXPECT_EQ(DescribeImportedKey(report[0]), "line 1: Rc5 added");
    EXPECT_EQ(DescribeImportedKey(report[1]), "line 2: Rc5 again added as Rc5_again");
    EXPECT_EQ(DescribeImportedKey(report[2]), "line 3: Nec added");
    EXPECT_EQ(DescribeImportedKey(report[3]), "line 4: Nec jitter skipped: identical to Nec");
    EXPECT_EQ(DescribeImportedKey(report[4]), "line 5: Power added");
    EXPECT_EQ(DescribeImportedKey(report[5]), "line 6: One added");
    EXPECT_EQ(DescribeImportedKey(report[6]), std::string("line 7: Extra not added: ") + kTooManyKeysMessage);
    EXPECT_EQ(db.keyCount(), 100);
    EXPECT_EQ(carriers,
              (model::KeyCarriers{{"Rc5", 36000}, {"Rc5_again", 36000}, {"Power", 36000}, {"One", 36000}}));
    EXPECT_TRUE(db.databaseModified);
}

// "Add Keys From File..." with a file that adds nothing ends its report saying so and why; the
// keys and the carriers file stay as they were.
TEST(KeyImportTest, AFileThatAddsNoKeySaysWhy) {
    testing::TempFolder folder;
    model::KeyDatabase db;
    db.workingDirectory = folder.path();
    db.AppendKey("Power", *protocols::Encode("NEC", 4, 8));
    folder.Write("tv.ir",
                 "\xEF\xBB\xBF"
                 "Filetype: IR signals file\nVersion: 1\n#\nname: Power\ntype: parsed\nprotocol: NEC\n"
                 "address: 04 00 00 00\ncommand: 08 00 00 00\n");
    const AddKeysFromFileResult result = AddKeysFromFile(folder.File("tv.ir"), "tv", db, 35);
    EXPECT_FALSE(result.keysAdded);
    EXPECT_EQ(result.message,
              "tv.ir (Flipper IR file):\n    line 4: Power skipped: identical to Power\n"
              "No keys imported from " +
                  folder.File("tv.ir") + ": 1 button identical to a key");
    EXPECT_EQ(db.keyCount(), 1);
    EXPECT_FALSE(folder.Exists("Carriers.txt"));
}

}  // namespace
}  // namespace zembrix::capture
