#include "model/key_database.h"

#include <gtest/gtest.h>

namespace zembrix::model {
namespace {

EntrySlot EntryFor(const std::string& group, const std::string& key, const std::string& entry) {
    EntrySlot slot;
    slot.groupName = group;
    slot.keyName = key;
    slot.entryName = entry;
    slot.entryInUse = 1;
    return slot;
}

TEST(KeyDatabaseTest, StartsWithSingleZeroSampleStartAndEmptyTable) {
    KeyDatabase db;
    EXPECT_EQ(db.keyCount(), 0);
    EXPECT_EQ(db.keySampleStarts(), std::vector<int32_t>{0});
    EXPECT_EQ(db.CountUsedSlots(), 0);
    EXPECT_EQ(db.Templates()->sampleStarts, std::vector<int32_t>{0});
}

TEST(KeyDatabaseTest, AppendKeysKeepsColumnsInStep) {
    KeyDatabase db;
    db.AppendKey("Power", {560, 1690, 560});
    db.AppendKey("Empty", {});
    db.AppendKey("Mute", {9000, 4500});
    EXPECT_EQ(db.keyCount(), 3);
    EXPECT_EQ(db.keySampleCounts(), (std::vector<int32_t>{3, 0, 2}));
    EXPECT_EQ(db.keySampleStarts(), (std::vector<int32_t>{0, 3, 3, 5}));
    EXPECT_EQ(db.keySamples(), (std::vector<uint32_t>{560, 1690, 560, 9000, 4500}));
    EXPECT_EQ(db.GetKey(2), (RemoteKey{"Mute", {9000, 4500}}));
    EXPECT_EQ(db.Templates()->names, db.keyNames());
}

TEST(KeyDatabaseTest, DeletingKeyZeroOfThreeMovesSlotsDownInEveryGroup) {
    KeyDatabase db;
    db.AppendKey("A", {1});
    db.AppendKey("B", {2, 2});
    db.AppendKey("C", {3, 3, 3});
    for (int g : {0, 29}) {
        db.SetSlot(g, 1, EntryFor("G", "B", "b"));
        db.SetSlot(g, 2, EntryFor("G", "C", "c"));
        db.SetSlot(g, 99, EntryFor("G", "Z", "z"));
    }
    db.DeleteKey(0);
    EXPECT_EQ(db.keyNames(), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(db.keySampleStarts(), (std::vector<int32_t>{0, 2, 5}));
    EXPECT_EQ(db.keySamples(), (std::vector<uint32_t>{2, 2, 3, 3, 3}));
    for (int g : {0, 29}) {
        EXPECT_EQ(db.Slot(g, 0).entryName, "b");
        EXPECT_EQ(db.Slot(g, 0).keyName, "B");
        EXPECT_EQ(db.Slot(g, 1).entryName, "c");
        EXPECT_EQ(db.Slot(g, 98).entryName, "z");
        EXPECT_EQ(db.Slot(g, 99), EntrySlot{});
    }
}

TEST(KeyDatabaseTest, DeletingOnlyKeyLeavesSingleZeroStart) {
    KeyDatabase db;
    db.AppendKey("A", {1, 2});
    db.DeleteKey(0);
    EXPECT_EQ(db.keySampleStarts(), std::vector<int32_t>{0});
    EXPECT_TRUE(db.keySamples().empty());
}

TEST(KeyDatabaseTest, KeyBeyondSlotRangeNeverTouchesTheTable) {
    KeyDatabase db;
    for (int k = 0; k < 101; ++k) db.AppendKey("K" + std::to_string(k), {100});
    db.SetSlot(0, 99, EntryFor("G", "K99", "last"));
    db.DeleteKey(100);
    EXPECT_EQ(db.Slot(0, 99).entryName, "last");
    EXPECT_FALSE(db.SlotCopy(0, 100).has_value());
    db.SetSlot(0, 100, EntryFor("G", "K100", "x"));  // ignored
    EXPECT_EQ(db.CountUsedSlots(), 1);
}

TEST(KeyDatabaseTest, ClearingAnEntryKeepsThePortAssignment) {
    EntrySlot slot = EntryFor("G", "Power", "TV on");
    slot.portAssigned = 1;
    slot.portData = 0x5A;
    slot.commandText = "Ctrl + A";
    slot.ClearEntry();
    EXPECT_EQ(slot.entryInUse, 0);
    EXPECT_EQ(slot.entryName, "");
    EXPECT_EQ(slot.commandText, "");
    EXPECT_EQ(slot.groupName, "G");
    EXPECT_EQ(slot.keyName, "Power");
    EXPECT_EQ(slot.portData, 0x5A);
    EXPECT_TRUE(slot.IsUsed());

    EntrySlot plain = EntryFor("G", "Power", "TV on");
    plain.ClearEntry();
    EXPECT_EQ(plain, EntrySlot{});
}

TEST(KeyDatabaseTest, RemovingAGroupMovesLaterGroupsDownAndActiveGroupFollows) {
    KeyDatabase db;
    for (std::string name : {"A", "B", "C"}) ASSERT_GE(db.AddGroup(name), 0);
    db.SetSlot(2, 5, EntryFor("C", "K", "c"));
    db.SetActiveGroup(2);
    db.RemoveGroup(1);
    EXPECT_EQ(db.groupNames(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(db.Slot(1, 5).entryName, "c");
    EXPECT_EQ(db.Slot(2, 5), EntrySlot{});
    EXPECT_EQ(db.activeGroup(), 1);
    EXPECT_EQ(db.FindGroup("C"), 1);
    EXPECT_EQ(db.FindGroup("c"), -1);
}

TEST(KeyDatabaseTest, ThirtyGroupsAtMost) {
    KeyDatabase db;
    for (int g = 0; g < kGroupCount; ++g) ASSERT_EQ(db.AddGroup("G" + std::to_string(g)), g);
    EXPECT_EQ(db.AddGroup("one too many"), -1);
    EXPECT_EQ(db.groupCount(), kGroupCount);
}

}  // namespace
}  // namespace zembrix::model
