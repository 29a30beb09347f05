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

// A reader that sleeps until told (the lircd server) hears of every key edit once, after the new
// keys are published and without the lock held (the listener may read them at once).
TEST(KeyDatabaseTest, EveryKeyEditTellsTheKeysListenerOnceTheNewKeysAreThere) {
    KeyDatabase db;
    std::vector<int> counts;
    db.SetKeysListener([&] { counts.push_back(db.Templates()->keyCount()); });
    db.AppendKey("Power", {1, 2, 3});
    db.AppendKey("Mute", {4, 5});
    db.ReplaceKeySamples(1, {6, 7, 8});
    db.DeleteKey(0);
    db.ReplaceKeys({{"A", {1}}, {"B", {2}}, {"C", {3}}});
    db.ReplaceKeysKeepingSlots({{"A", {1}}});
    db.ClearKeys();
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 2, 1, 3, 1, 0}));
    // Nothing that leaves the keys alone tells it.
    db.AddGroup("Music");
    db.DeleteKey(5);
    EXPECT_EQ(counts.size(), 7u);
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

// Red, Green, Blue learned; "Home" has Entries on Red and Blue, "Work" an Entry and a port byte on
// Green and an Entry on Red, "Lamp" only a port byte on Blue.
struct ThreeKeysInThreeGroups {
    ThreeKeysInThreeGroups() {
        for (const char* key : {"Red", "Green", "Blue"}) db.AppendKey(key, {100, 200});
        for (const char* group : {"Home", "Work", "Lamp"}) db.AddGroup(group);
        db.SetSlot(0, 0, EntryFor("Home", "Red", "TV"));
        db.SetSlot(0, 2, EntryFor("Home", "Blue", "Radio"));
        EntrySlot greenWithPort = EntryFor("Work", "Green", "Mail");
        greenWithPort.portAssigned = 1;
        greenWithPort.portData = 0x0F;
        db.SetSlot(1, 1, greenWithPort);
        db.SetSlot(1, 0, EntryFor("Work", "Red", "Editor"));
        EntrySlot lamp;
        lamp.groupName = "Lamp";
        lamp.keyName = "Blue";
        lamp.portAssigned = 1;
        lamp.portData = 0x80;
        db.SetSlot(2, 2, lamp);
        db.SetActiveGroup(2);
    }

    static std::vector<RemoteKey> Keys(std::initializer_list<const char*> names) {
        std::vector<RemoteKey> keys;
        for (const char* name : names) keys.push_back({name, {1}});
        return keys;
    }

    // "Group/slot:Entry(key)", "+port" when the slot has a port byte, in table order.
    std::vector<std::string> Layout() const {
        std::vector<std::string> layout;
        for (int g = 0; g < db.groupCount(); ++g)
            for (int k = 0; k < kSlotsPerGroup; ++k) {
                const EntrySlot& slot = db.Slot(g, k);
                if (!slot.IsUsed()) continue;
                layout.push_back(db.groupNames()[g] + "/" + std::to_string(k) + ":" + slot.entryName + "(" +
                                 slot.keyName + ")" + (slot.portAssigned ? "+port" : ""));
            }
        return layout;
    }

    KeyDatabase db;
};

class KeyReplacementTest : public ::testing::Test, protected ThreeKeysInThreeGroups {};

TEST_F(KeyReplacementTest, SlotsFollowTheirKeyNameAndGoWithAMissingKey) {
    struct Case {
        const char* name;
        std::vector<RemoteKey> keys;
        std::vector<std::string> layout;
        int removedEntries;
        int removedPortRows;
    };
    const std::vector<RemoteKey> hundredOthers = [] {
        std::vector<RemoteKey> keys;
        for (int k = 0; k < kSlotsPerGroup; ++k) keys.push_back({"K" + std::to_string(k), {1}});
        keys.push_back({"Red", {1}});  // index 100: a key without slots
        return keys;
    }();
    const Case cases[] = {
        {"the same keys",
         Keys({"Red", "Green", "Blue"}),
         {"Home/0:TV(Red)", "Home/2:Radio(Blue)", "Work/0:Editor(Red)", "Work/1:Mail(Green)+port",
          "Lamp/2:(Blue)+port"},
         0,
         0},
        {"moved, one gone",
         Keys({"Zed", "Blue", "Red"}),
         {"Home/1:Radio(Blue)", "Home/2:TV(Red)", "Work/2:Editor(Red)", "Lamp/1:(Blue)+port"},
         1,
         1},
        {"a name twice: the first one counts",
         Keys({"Blue", "Green", "Blue", "Red"}),
         {"Home/0:Radio(Blue)", "Home/3:TV(Red)", "Work/1:Mail(Green)+port", "Work/3:Editor(Red)",
          "Lamp/0:(Blue)+port"},
         0,
         0},
        {"all gone: the Groups go too", Keys({"One", "Two"}), {}, 4, 2},
        {"a key beyond the slots has none", hundredOthers, {}, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreeKeysInThreeGroups fresh;
        const KeyReplacementPlan planned = fresh.db.PlanKeyReplacement(c.keys);
        EXPECT_EQ(fresh.Layout().size(), 5u);  // planning changes nothing
        const KeyReplacementPlan done = fresh.db.ReplaceKeysKeepingSlots(c.keys);
        EXPECT_EQ(fresh.Layout(), c.layout);
        EXPECT_EQ(done.CountEntries(true), c.removedEntries);
        EXPECT_EQ(done.CountPortRows(true), c.removedPortRows);
        EXPECT_EQ(planned.CountEntries(true), c.removedEntries);
        EXPECT_EQ(planned.CountEntries(false) + planned.CountEntries(true), 4);
        EXPECT_EQ(fresh.db.keyCount(), static_cast<int>(c.keys.size()));
        EXPECT_EQ(fresh.db.Templates()->names, fresh.db.keyNames());
    }
}

TEST_F(KeyReplacementTest, AGroupThatLostEverythingGoesAndTheActiveGroupFollows) {
    // Blue gone: "Lamp" loses its only slot; "Home" keeps TV.
    const KeyReplacementPlan plan = db.ReplaceKeysKeepingSlots(Keys({"Red", "Green"}));
    EXPECT_EQ(db.groupNames(), (std::vector<std::string>{"Home", "Work"}));
    EXPECT_EQ(db.activeGroup(), 0);
    ASSERT_EQ(plan.removed.size(), 2u);
    EXPECT_EQ(plan.removed[0].keyName, "Blue");
    EXPECT_EQ(plan.removed[0].entry.entryName, "Radio");
    EXPECT_EQ(plan.removed[1].group, 2);
    EXPECT_EQ(plan.removed[1].entry.portData, 0x80);
}

TEST_F(KeyReplacementTest, AKeyLearnedAfterTheImportStartsWithoutEntries) {
    db.ReplaceKeysKeepingSlots(Keys({"Zed"}));
    db.AppendKey("Yellow", {5});
    for (int g = 0; g < kGroupCount; ++g)
        for (int k = 0; k < 2; ++k) EXPECT_FALSE(db.Slot(g, k).IsUsed()) << g << "/" << k;
}

}  // namespace
}  // namespace zembrix::model
